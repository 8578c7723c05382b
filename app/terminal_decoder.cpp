#include "terminal_decoder.h"

#include <algorithm>

namespace marlix {
namespace {

constexpr uint8_t kBs = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kDel = 0x7F;
// A string (OSC and the like) longer than this is taken as garbage: what follows shows again.
constexpr size_t kMaxStringBytes = 4096;
constexpr uint32_t kMaxParamValue = 65535;

uint32_t Indexed(uint32_t n) { return TCellStyle::kIndexed | std::min<uint32_t>(n, 255); }

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return TCellStyle::kRgb | std::min<uint32_t>(r, 255) << 16 | std::min<uint32_t>(g, 255) << 8 |
         std::min<uint32_t>(b, 255);
}

}  // namespace

bool Utf8Continues(uint8_t lead, uint8_t byte, size_t index) {
  // The second byte of a sequence also rules out overlong forms, surrogates and code points
  // past U+10FFFF.
  if (index == 1) {
    switch (lead) {
      case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
      case 0xED: return byte >= 0x80 && byte <= 0x9F;
      case 0xF0: return byte >= 0x90 && byte <= 0xBF;
      case 0xF4: return byte >= 0x80 && byte <= 0x8F;
      default: break;
    }
  }
  return byte >= 0x80 && byte <= 0xBF;
}

void TTerminalDecoder::StartLine(TCellStyle style, bool afterCr) {
  line_.Chars.clear();
  line_.Styles.clear();
  line_.Bytes.clear();
  col_ = 0;
  style_ = style;
  fed_ = 0;
  ended_ = false;
  wrapped_ = false;
  newScreen_ = false;
  wrapPending_ = false;
  plain_ = true;
  afterCr_ = afterCr;
  state_ = State::Ground;
  pending_ = 0;
}

size_t TTerminalDecoder::Feed(std::string_view bytes) {
  ended_ = false;
  newScreen_ = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    // A full line goes on in the next one at the next character, so that a line of exactly
    // kMaxColumns characters and its line end make one line.
    if (wrapPending_ && state_ == State::Ground && pending_ == 0 && byte != kCr && byte != kLf && byte != kBs &&
        byte != kTab && (byte != kEsc || charset_ == TCharset::Latin1)) {
      EndLine(false);
      wrapped_ = true;
      return i;
    }
    const uint32_t at = fed_++;
    if (charset_ == TCharset::Latin1) Latin1(byte, at);
    else Step(byte, at);
    if (ended_ || newScreen_) return i + 1;
  }
  return bytes.size();
}

void TTerminalDecoder::Flush() { FlushUtf8(); }

void TTerminalDecoder::EndLine(bool newScreen) {
  FlushUtf8();
  state_ = State::Ground;
  ended_ = true;
  newScreen_ = newScreen;
}

void TTerminalDecoder::AskNewScreen() {
  // The lines shown go up into the history: a line with text ends, and the next starts the
  // screen; an empty line starts it itself.
  if (!line_.Chars.empty() || col_ > 0) EndLine(true);
  else newScreen_ = true;
}

void TTerminalDecoder::Put(char32_t c, TCellStyle style, uint32_t at) {
  const size_t cells = line_.Chars.size();
  if (col_ == cells) {
    line_.Chars.push_back(c);
    if (trackStyles_) line_.Styles.push_back(style);
    if (trackBytes_) line_.Bytes.push_back(at);
  } else {
    plain_ = false;
    if (col_ > cells) {
      line_.Chars.resize(col_ + 1, U' ');
      if (trackStyles_) line_.Styles.resize(col_ + 1, TCellStyle{});
      if (trackBytes_) line_.Bytes.resize(col_ + 1, at);
    }
    line_.Chars[col_] = c;
    if (trackStyles_) line_.Styles[col_] = style;
    if (trackBytes_) line_.Bytes[col_] = at;
  }
  ++col_;
  // The characters of one notation (^C) stay together, a few cells past the limit at most.
  if (col_ >= kMaxColumns) wrapPending_ = true;
}

void TTerminalDecoder::PutControl(uint8_t byte, uint32_t at) {
  plain_ = false;
  TCellStyle style = style_;
  style.Flags |= TCellStyle::kControl;
  Put(U'^', style, at);
  Put(byte == kDel ? U'?' : static_cast<char32_t>(byte + 0x40), style, at);
}

void TTerminalDecoder::PutC1(uint8_t byte, uint32_t at) {
  // The C1 controls have no glyph: shown as M-^X, the notation of their low seven bits.
  plain_ = false;
  TCellStyle style = style_;
  style.Flags |= TCellStyle::kControl;
  Put(U'M', style, at);
  Put(U'-', style, at);
  Put(U'^', style, at);
  Put(static_cast<char32_t>((byte & 0x7F) + 0x40), style, at);
}

void TTerminalDecoder::FlushUtf8() {
  // The bytes of a sequence cut short are no UTF-8: each shows as its Latin-1 character.
  const uint8_t n = pending_;
  pending_ = 0;
  for (uint8_t k = 0; k < n; ++k) {
    const uint8_t byte = seq_[k];
    if (byte < 0xA0) PutC1(byte, seqAt_ + k);
    else Put(byte, style_, seqAt_ + k);
  }
}

void TTerminalDecoder::Latin1(uint8_t byte, uint32_t at) {
  if (afterCr_ && at == 0 && byte == kLf) {
    // The LF of a CR LF pair: the CR made the break.
    plain_ = false;
    return;
  }
  if (byte == kLf || byte == kCr) {
    EndLine(false);
    return;
  }
  if (byte == kTab) {
    plain_ = false;
    col_ = std::min(col_ / kTabWidth * kTabWidth + kTabWidth, kMaxColumns - 1);
    wrapPending_ = false;
    return;
  }
  char32_t c = byte;
  if (byte < 0x20) c = 0x2400 + byte;  // the control pictures
  else if (byte == kDel) c = U'\u2421';
  else if (byte >= 0x80 && byte < 0xA0) c = U'\uFFFD';  // no glyph and no meaning here
  if (byte < 0x20 || byte >= 0x7F) plain_ = false;
  Put(c, TCellStyle{}, at);
}

void TTerminalDecoder::Step(uint8_t byte, uint32_t at) {
  switch (state_) {
    case State::Ground: Ground(byte, at); return;
    case State::Esc:
    case State::EscIntermediate:
    case State::Csi:
    case State::String:
    case State::StringEsc: break;
  }
  // Inside a sequence. A line end ends it with the line; CAN and SUB cancel it; ESC starts
  // another; other C0 bytes are taken as part of it.
  if (byte == kLf) {
    EndLine(false);
    return;
  }
  if (byte == kCan || byte == kSub) {
    state_ = State::Ground;
    return;
  }
  if (byte >= 0x80) {
    // Not part of any sequence here: the sequence is dropped and the byte shows.
    state_ = State::Ground;
    Ground(byte, at);
    return;
  }
  switch (state_) {
    case State::Esc:
      if (byte == kEsc || byte < 0x20) return;
      if (byte == '[') {
        state_ = State::Csi;
        count_ = 0;
        private_ = false;
      } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        state_ = State::String;
        stringBytes_ = 0;
      } else if (byte == 'c') {
        state_ = State::Ground;
        style_ = TCellStyle{};
        AskNewScreen();
      } else if (byte >= 0x20 && byte <= 0x2F) {
        state_ = State::EscIntermediate;
      } else {
        state_ = State::Ground;
      }
      return;
    case State::EscIntermediate:
      if (byte == kEsc) state_ = State::Esc;
      else if (byte >= 0x30 && byte <= 0x7E) state_ = State::Ground;
      return;
    case State::Csi:
      if (byte == kEsc) state_ = State::Esc;
      else if (byte >= 0x20) CsiByte(byte);
      return;
    case State::String:
      if (byte == kBel) state_ = State::Ground;
      else if (byte == kEsc) state_ = State::StringEsc;
      else if (++stringBytes_ > kMaxStringBytes) state_ = State::Ground;
      return;
    case State::StringEsc:
      if (byte == '\\') {
        state_ = State::Ground;
      } else {
        state_ = State::Esc;
        Step(byte, at);
      }
      return;
    case State::Ground: return;
  }
}

void TTerminalDecoder::Ground(uint8_t byte, uint32_t at) {
  if (pending_ > 0) {
    if (Utf8Continues(seq_[0], byte, pending_)) {
      seq_[pending_++] = byte;
      if (pending_ < needed_) return;
      char32_t c = seq_[0] & (0x7F >> needed_);
      for (uint8_t k = 1; k < needed_; ++k) c = c << 6 | (seq_[k] & 0x3F);
      pending_ = 0;
      if (c < 0xA0) PutC1(static_cast<uint8_t>(c), seqAt_);
      else Put(c, style_, seqAt_);
      return;
    }
    FlushUtf8();
  }
  if (byte >= 0x20 && byte < kDel) {
    Put(byte, style_, at);
    return;
  }
  if (byte < 0x80) {
    switch (byte) {
      case kLf: EndLine(false); return;
      case kCr:
        // Keeps the line plain: only what is written over it afterwards changes its cells.
        col_ = 0;
        wrapPending_ = false;
        return;
      case kBs:
        plain_ = false;
        if (col_ > 0) --col_;
        wrapPending_ = false;
        return;
      case kTab:
        plain_ = false;
        col_ = std::min(col_ / kTabWidth * kTabWidth + kTabWidth, kMaxColumns - 1);
        wrapPending_ = false;
        return;
      case kEsc:
        plain_ = false;
        state_ = State::Esc;
        return;
      default: PutControl(byte, at); return;
    }
  }
  plain_ = false;
  if (byte >= 0xC2 && byte <= 0xF4) {
    seq_[0] = byte;
    pending_ = 1;
    needed_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    seqAt_ = at;
    return;
  }
  if (byte < 0xA0) PutC1(byte, at);
  else Put(byte, style_, at);
}

void TTerminalDecoder::CsiByte(uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    if (count_ == 0) {
      count_ = 1;
      params_[0] = 0;
      sub_[0] = false;
    }
    if (count_ <= kMaxParams) {
      uint32_t& value = params_[count_ - 1];
      value = std::min(value * 10 + static_cast<uint32_t>(byte - '0'), kMaxParamValue);
    }
    return;
  }
  if (byte == ';' || byte == ':') {
    if (count_ == 0) {
      count_ = 1;
      params_[0] = 0;
      sub_[0] = false;
    }
    if (count_ < kMaxParams) {
      params_[count_] = 0;
      sub_[count_] = byte == ':';
    }
    ++count_;
    return;
  }
  if (byte < 0x40) {
    // A private marker (< = > ?) or an intermediate byte: not a sequence acted on here.
    private_ = true;
    return;
  }
  state_ = State::Ground;
  if (!private_) CsiDispatch(byte);
}

void TTerminalDecoder::CsiDispatch(uint8_t final) {
  const size_t n = std::min(count_, kMaxParams);
  const uint32_t first = n > 0 ? params_[0] : 0;
  switch (final) {
    case 'm': Sgr(); return;
    case 'K': EraseInLine(static_cast<int>(first)); return;
    case 'J':
      if (first == 2 || first == 3) AskNewScreen();
      return;
    case 'H':
    case 'f':
      // Home only: a cursor put anywhere else has no place in lines that scroll away.
      if (std::all_of(params_, params_ + n, [](uint32_t p) { return p <= 1; })) AskNewScreen();
      return;
    default: return;
  }
}

void TTerminalDecoder::EraseInLine(int mode) {
  const size_t cells = line_.Chars.size();
  if (mode == 0) {
    if (col_ < cells) {
      line_.Chars.resize(col_);
      if (trackStyles_) line_.Styles.resize(col_);
      if (trackBytes_) line_.Bytes.resize(col_);
    }
  } else if (mode == 1) {
    const size_t through = std::min<size_t>(col_ + 1, cells);
    for (size_t k = 0; k < through; ++k) {
      line_.Chars[k] = U' ';
      if (trackStyles_) line_.Styles[k] = TCellStyle{TCellStyle::kDefaultColor, style_.Bg, 0};
    }
  } else if (mode == 2) {
    line_.Chars.clear();
    line_.Styles.clear();
    line_.Bytes.clear();
  }
}

void TTerminalDecoder::Sgr() {
  const size_t n = std::min(count_, kMaxParams);
  if (n == 0) {
    style_ = TCellStyle{};
    return;
  }
  size_t i = 0;
  while (i < n) {
    const uint32_t p = params_[i];
    size_t group = i + 1;  // the sub-parameters joined to p by ':'
    while (group < n && sub_[group]) ++group;
    size_t next = group;
    uint8_t& flags = style_.Flags;
    switch (p) {
      case 0: style_ = TCellStyle{}; break;
      case 1: flags |= TCellStyle::kBold; break;
      case 2: flags |= TCellStyle::kDim; break;
      case 3: flags |= TCellStyle::kItalic; break;
      case 4:
        // 4:0 is underline off; 4:1 to 4:5 are kinds of underline.
        if (group > i + 1 && params_[i + 1] == 0) flags &= ~TCellStyle::kUnderline;
        else flags |= TCellStyle::kUnderline;
        break;
      case 7: flags |= TCellStyle::kReverse; break;
      case 21: flags |= TCellStyle::kUnderline; break;
      case 22: flags &= ~(TCellStyle::kBold | TCellStyle::kDim); break;
      case 23: flags &= ~TCellStyle::kItalic; break;
      case 24: flags &= ~TCellStyle::kUnderline; break;
      case 27: flags &= ~TCellStyle::kReverse; break;
      case 39: style_.Fg = TCellStyle::kDefaultColor; break;
      case 49: style_.Bg = TCellStyle::kDefaultColor; break;
      case 38:
      case 48:
      case 58: {
        // An extended colour: 5;n or 2;r;g;b, with ';' or as sub-parameters with ':' (where
        // 2 may be followed by a colour space id before r, g and b).
        uint32_t color = TCellStyle::kDefaultColor;
        bool valid = false;
        if (group > i + 1) {
          const size_t subs = group - i - 1;
          if (params_[i + 1] == 5 && subs >= 2) {
            color = Indexed(params_[i + 2]);
            valid = true;
          } else if (params_[i + 1] == 2 && subs >= 4) {
            const size_t r = subs >= 5 ? i + 3 : i + 2;
            color = Rgb(params_[r], params_[r + 1], params_[r + 2]);
            valid = true;
          }
        } else if (i + 1 < n) {
          if (params_[i + 1] == 5 && i + 2 < n) {
            color = Indexed(params_[i + 2]);
            valid = true;
            next = i + 3;
          } else if (params_[i + 1] == 2 && i + 4 < n) {
            color = Rgb(params_[i + 2], params_[i + 3], params_[i + 4]);
            valid = true;
            next = i + 5;
          } else {
            next = i + 2;
          }
        }
        if (valid && p == 38) style_.Fg = color;
        if (valid && p == 48) style_.Bg = color;
        break;
      }
      default:
        if (p >= 30 && p <= 37) style_.Fg = Indexed(p - 30);
        else if (p >= 40 && p <= 47) style_.Bg = Indexed(p - 40);
        else if (p >= 90 && p <= 97) style_.Fg = Indexed(p - 90 + 8);
        else if (p >= 100 && p <= 107) style_.Bg = Indexed(p - 100 + 8);
        break;
    }
    i = std::max(next, i + 1);
  }
}

}  // namespace marlix
