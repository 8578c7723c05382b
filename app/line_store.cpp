/*
 * Keeps the console's bytes in one string with an index of the screen lines they make, and
 * translates between byte positions, cells and shown text. New bytes go through Decode, which
 * feeds the live decoder tail_ and adds an entry when a line ends; Replace, Trim and SetCharset
 * rebuild the part of the index that their change touches. Entries count positions from the first
 * byte ever, so text_ and removed_ have to change together, and lines_ must keep at least one
 * entry. Queries read plain lines straight from the bytes and decode the others again from the
 * style and flags in their entry.
 */
#include "line_store.h"

#include <algorithm>

namespace marlix {
namespace {

// Case folding of the characters a board is likely to send: ASCII, Latin-1, Greek, Cyrillic.
char32_t Fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  // 0xD7 is the multiplication sign, which has no lower case; 0xDF (sharp s) lies outside the
  // range and stays as it is.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x391 && c <= 0x3A9) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  // These capitals have their small letters 0x50 further on, not 0x20: U+0401 becomes U+0451.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

bool IsWordChar(char32_t c) {
  if (c < 0x80) return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // Letters of the scripts that Fold knows; punctuation and symbols above them are not.
  return (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
}

// Writes c in one to four bytes by its size: U+20AC takes the three-byte branch and comes out as
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The matches of what (already folded unless the case must match) in chars, from column from
// on; each is told to found, which returns false to stop.
template <class Char, class Found>
void EachMatch(const Char* chars, size_t n, size_t from, std::u32string_view what, TShownSearch how, Found found) {
  const size_t m = what.size();
  if (m == 0 || m > n) return;
  const auto at = [&](size_t i) -> char32_t {
    const auto c = static_cast<char32_t>(chars[i]);
    return how.MatchCase ? c : Fold(c);
  };
  const char32_t head = what[0];
  // Moves on by one column even after a match, so overlapping matches are told too: "aa" in "aaa"
  // is found at 0 and 1. A from behind the last possible start finds nothing.
  for (size_t i = from; i + m <= n; ++i) {
    if (at(i) != head) continue;
    size_t k = 1;
    while (k < m && at(i + k) == what[k]) ++k;
    if (k < m) continue;
    // Looks at the neighbours unfolded, which is enough because IsWordChar takes both cases; the
    // line's start and end count as word bounds.
    if (how.WholeWord && ((i > 0 && IsWordChar(static_cast<char32_t>(chars[i - 1]))) ||
                          (i + m < n && IsWordChar(static_cast<char32_t>(chars[i + m])))))
      continue;
    if (!found(i)) return;
  }
}

// Folding maps one character to one, so the length of what is searched for stays the same.
std::u32string Folded(std::u32string_view what, TShownSearch how) {
  std::u32string out(what);
  if (!how.MatchCase)
    for (char32_t& c : out) c = Fold(c);
  return out;
}

}  // namespace

TLineStore::TLineStore(TCharset charset) : charset_(charset), tail_(charset) {
  // The store starts with one empty line, since Decode works on lines_.back() and needs an entry
  // there before the first byte comes.
  NewLine(0, TCellStyle{}, false, kNoTime);
}

// Adds an entry and starts tail_ over with the same style and CR state, so that both describe the
// same last line. An empty line counts as plain until Decode finds otherwise.
void TLineStore::NewLine(size_t pos, TCellStyle style, bool afterCr, uint32_t time) {
  TLineEntry e;
  e.Start = removed_ + pos;
  e.Fg = style.Fg;
  e.Bg = style.Bg;
  e.StyleFlags = style.Flags;
  e.TimeMs = time;
  e.Flags = static_cast<uint8_t>(kPlain | (afterCr ? kAfterCr : 0));
  lines_.push_back(e);
  tail_.StartLine(style, afterCr);
}

// Finds the first line that starts behind pos and takes the one before it. With lines starting at
// 0, 5 and 9, position 5 finds the line at 9 and so gives index 1.
size_t TLineStore::IndexOf(size_t pos) const {
  const uint64_t at = removed_ + pos;
  const auto it =
      std::upper_bound(lines_.begin(), lines_.end(), at, [](uint64_t a, const TLineEntry& e) { return a < e.Start; });
  return it == lines_.begin() ? 0 : static_cast<size_t>(it - lines_.begin()) - 1;
}

// Feed takes bytes up to the end of a line at most, so each round updates the last entry and may
// add the next. The n-th line made here gets times[n], which lets a second decoding keep the old
// times; lines beyond that list get now.
void TLineStore::Decode(size_t pos, uint32_t now, const std::vector<uint32_t>& times) {
  size_t made = 0;
  while (pos < text_.size()) {
    // A line gets its time with its first byte, not when the break before it came, so a prompt
    // line left empty for a while shows when its text arrived.
    if (lines_.back().TimeMs == kNoTime) lines_.back().TimeMs = now;
    pos += tail_.Feed(std::string_view(text_).substr(pos));
    TLineEntry& e = lines_.back();
    e.Cells = static_cast<uint16_t>(tail_.Cells());
    e.Flags = static_cast<uint8_t>((e.Flags & ~kPlain) | (tail_.Plain() ? kPlain : 0));
    if (widestKnown_) widest_ = std::max<uint32_t>(widest_, e.Cells);
    if (tail_.LineEnded()) {
      // All that is needed of the ended line is taken before NewLine, which starts tail_ over and
      // may move the entries that e refers to.
      if (tail_.Wrapped()) e.Flags |= kWrapped;
      const bool screen = tail_.NewScreen();
      // Kept in the entry as kAfterCr, so that decoding this line alone later starts in the same
      // state as now, when the CR has just gone by.
      const bool afterCr = charset_ == TCharset::Latin1 && pos > 0 && text_[pos - 1] == '\r';
      NewLine(pos, tail_.Style(), afterCr, made < times.size() ? times[made] : kNoTime);
      ++made;
      if (screen) screenTop_ = LastLine();
    } else if (tail_.NewScreen()) {
      screenTop_ = LastLine();
    }
  }
  // No byte is ever hidden: those of a sequence cut short by the end of a reception show until
  // the rest comes.
  if (tail_.PendingUtf8()) {
    TLineEntry& e = lines_.back();
    // Only a copy is flushed: tail_ must go on holding the unfinished sequence so that its
    // remaining bytes can still complete it.
    e.Cells = static_cast<uint16_t>(ShownTail().Cells());
    e.Flags &= ~kPlain;
    if (widestKnown_) widest_ = std::max<uint32_t>(widest_, e.Cells);
  }
}

TTerminalDecoder TLineStore::ShownTail() const {
  TTerminalDecoder shown = tail_;
  shown.Flush();
  return shown;
}

void TLineStore::Replace(size_t start, size_t end, std::string_view bytes) {
  end = std::min(end, text_.size());
  start = std::min(start, end);
  const uint32_t now = clock_ ? clock_() : 0;
  // The usual case, bytes added at the end: tail_ already stands there, so nothing before them is
  // decoded again.
  if (start == text_.size()) {
    if (bytes.empty()) return;
    text_.append(bytes);
    Decode(start, now);
    return;
  }
  // Decoded again from the line in front of the change on: the change may join it to the next.
  const size_t index = IndexOf(start > 0 ? start - 1 : 0);
  // Copied because the entry is reset below, while its style and CR state are still needed to
  // start the decoder.
  const TLineEntry kept = lines_[index];
  std::vector<uint32_t> times;
  times.reserve(lines_.size() - index - 1);
  for (size_t i = index + 1; i < lines_.size(); ++i) times.push_back(lines_[i].TimeMs);
  lines_.resize(index + 1);
  // That line may be gone after the change; Decode sets screenTop_ again if it meets a new screen
  // on the way.
  if (screenTop_ > first_ + index) screenTop_ = first_;
  text_.replace(start, end - start, bytes);
  widestKnown_ = false;
  TLineEntry& e = lines_.back();
  e.Cells = 0;
  e.Flags = static_cast<uint8_t>(kPlain | (kept.Flags & kAfterCr));
  tail_.StartLine(StyleOf(kept), (kept.Flags & kAfterCr) != 0);
  Decode(LineStart(first_ + index), now, times);
}

void TLineStore::Trim(size_t dropped) {
  if (dropped == 0) return;
  const uint32_t now = clock_ ? clock_() : 0;
  widestKnown_ = false;
  if (dropped >= text_.size()) {
    removed_ += text_.size();
    text_.clear();
    // Line numbers go on behind the dropped lines, so a number handed out earlier does not come to
    // mean another line.
    first_ += lines_.size();
    lines_.clear();
    // The board's style goes on for what it sends next.
    NewLine(0, tail_.Style(), false, kNoTime);
    screenTop_ = first_;
    return;
  }
  const uint64_t cut = removed_ + dropped;
  const size_t index = IndexOf(dropped);
  TLineEntry entry = lines_[index];
  const bool last = index + 1 == lines_.size();
  // With lines starting at 0, 5 and 9, dropping 7 cuts through the second, which then starts at 7;
  // dropping 5 leaves it whole, and its entry stays valid.
  const bool moved = entry.Start < cut;
  if (moved) {
    // The line the cut runs through starts at the cut, in the style that held there.
    const TTerminalDecoder upTo = DecodeLine(first_ + index, false, dropped);
    const TCellStyle style = upTo.Style();
    entry.Fg = style.Fg;
    entry.Bg = style.Bg;
    entry.StyleFlags = style.Flags;
    entry.Start = cut;
    const bool afterCr = charset_ == TCharset::Latin1 && text_[dropped - 1] == '\r';
    // kPlain is left out because the new start may change it; the decoding below finds it again
    // along with the width.
    entry.Flags = static_cast<uint8_t>((entry.Flags & kWrapped) | (afterCr ? kAfterCr : 0));
  }
  text_.erase(0, dropped);
  removed_ = cut;
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(index));
  first_ += index;
  lines_[0] = entry;
  if (!moved) return;
  if (last) {
    // tail_ still holds cells of the dropped bytes, so the last line is fed to it again from the
    // cut.
    lines_[0].Cells = 0;
    tail_.StartLine(StyleOf(entry), (entry.Flags & kAfterCr) != 0);
    Decode(0, now);
    return;
  }
  const TTerminalDecoder whole = DecodeLine(first_, false);
  lines_[0].Cells = static_cast<uint16_t>(whole.Cells());
  if (whole.Plain()) lines_[0].Flags |= kPlain;
}

void TLineStore::SetCharset(TCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  std::vector<uint32_t> times;
  times.reserve(lines_.size());
  for (const TLineEntry& e : lines_) times.push_back(e.TimeMs);
  const TLineEntry first = lines_[0];
  lines_.clear();
  tail_ = TTerminalDecoder(charset_);
  // The first line takes its own time here; its entry is then removed from times, as Decode hands
  // that list out from the second line on.
  NewLine(0, StyleOf(first), false, times[0]);
  times.erase(times.begin());
  screenTop_ = first_;
  widestKnown_ = false;
  Decode(0, clock_ ? clock_() : 0, times);
}

TTerminalDecoder TLineStore::DecodeLine(uint64_t line, bool withBytes, size_t upTo) const {
  const TLineEntry& e = Entry(line);
  TTerminalDecoder d(charset_);
  d.TrackBytes(withBytes);
  d.StartLine(StyleOf(e), (e.Flags & kAfterCr) != 0);
  size_t at = LineStart(line);
  const size_t end = std::min(LineEnd(line), upTo);
  while (at < end) {
    // Feeding stops at the line's end, or at upTo, where the decoder is left with the style and
    // cursor that held in front of that byte.
    at += d.Feed(std::string_view(text_).substr(at, end - at));
    if (d.LineEnded()) break;
  }
  // Only at the text's end can a sequence still be waiting for bytes; flushing makes them show.
  if (end == text_.size()) d.Flush();
  return d;
}

// Sets neither charset nor tracking, so d must be made with the store's charset; Find relies on
// its switched-off styles lasting from line to line.
void TLineStore::DecodeInto(TTerminalDecoder& d, uint64_t line) const {
  const TLineEntry& e = Entry(line);
  d.StartLine(StyleOf(e), (e.Flags & kAfterCr) != 0);
  size_t at = LineStart(line);
  const size_t end = LineEnd(line);
  while (at < end) {
    at += d.Feed(std::string_view(text_).substr(at, end - at));
    if (d.LineEnded()) break;
  }
  if (end == text_.size()) d.Flush();
}

std::string TLineStore::TextOf(size_t start, size_t end) const {
  end = std::min(end, text_.size());
  start = std::min(start, end);
  std::string out;
  TTerminalDecoder d(charset_);
  // A CR just in front of the range is made known to the decoder, so that an LF at its start is
  // seen as following it.
  d.StartLine(TCellStyle{}, start > 0 && text_[start - 1] == '\r');
  const auto take = [&] {
    for (const char32_t c : d.Line().Chars) AppendUtf8(out, c);
  };
  while (start < end) {
    start += d.Feed(std::string_view(text_).substr(start, end - start));
    if (!d.LineEnded()) continue;
    take();
    if (!d.Wrapped()) out.push_back('\n');
    d.StartLine(d.Style(), start > 0 && text_[start - 1] == '\r');
  }
  // The range may end inside a line or a sequence; what is left is added without a LF.
  d.Flush();
  take();
  return out;
}

// Turns the lasting position into an index of text_: a Start of 1005 with 1000 bytes removed gives
// 5. The line must be between FirstLine() and LastLine(), as Entry does not check.
size_t TLineStore::LineStart(uint64_t line) const { return static_cast<size_t>(Entry(line).Start - removed_); }

size_t TLineStore::LineEnd(uint64_t line) const {
  return line + 1 < EndLine() ? LineStart(line + 1) : text_.size();
}

size_t TLineStore::ContentEnd(uint64_t line) const {
  const size_t start = LineStart(line);
  size_t end = LineEnd(line);
  if (Wrapped(line) || line == LastLine()) {
    // The last line has no break yet; a CR behind its text only moved the cursor.
    while (charset_ == TCharset::Utf8 && line == LastLine() && end > start && text_[end - 1] == '\r') --end;
    return end;
  }
  // A Latin-1 line ends in a single break byte, so no more than that is taken off.
  if (charset_ == TCharset::Latin1) return end > start ? end - 1 : end;
  // In UTF-8 the LF goes first, then every CR before it: "ok\r\r\n" ends at 2.
  if (end > start && text_[end - 1] == '\n') --end;
  while (end > start && text_[end - 1] == '\r') --end;
  return end;
}

uint32_t TLineStore::Cells(uint64_t line) const { return Entry(line).Cells; }

bool TLineStore::Wrapped(uint64_t line) const { return (Entry(line).Flags & kWrapped) != 0; }

uint32_t TLineStore::TimeMs(uint64_t line) const {
  const uint32_t t = Entry(line).TimeMs;
  return t == kNoTime ? 0 : t;
}

// Decode keeps the width up to date while lines grow; changes that can remove the widest line only
// clear widestKnown_, and the next call here counts again.
uint32_t TLineStore::Widest() const {
  if (!widestKnown_) {
    widest_ = 0;
    for (const TLineEntry& e : lines_) widest_ = std::max<uint32_t>(widest_, e.Cells);
    widestKnown_ = true;
  }
  return widest_;
}

size_t TLineStore::ShownLength() const {
  size_t n = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    n += lines_[i].Cells;
    // Lines of 3 and 2 cells give 6, or 5 if the first is wrapped; the last line adds no break.
    if (i + 1 < lines_.size() && !(lines_[i].Flags & kWrapped)) ++n;
  }
  return n;
}

TScreenLine TLineStore::Line(uint64_t line, bool withBytes) const {
  if (line < first_ || line >= EndLine()) return {};
  // Byte offsets are not switched on for tail_, so a request for them decodes the last line again.
  if (line == LastLine() && !withBytes) return tail_.PendingUtf8() ? ShownTail().Line() : tail_.Line();
  return DecodeLine(line, withBytes).Line();
}

std::u32string TLineStore::Chars(uint64_t line) const {
  if (line < first_ || line >= EndLine()) return {};
  const TLineEntry& e = Entry(line);
  if (!(e.Flags & kPlain)) return Line(line).Chars;
  const size_t start = LineStart(line);
  std::u32string chars(e.Cells, U' ');
  for (size_t i = 0; i < e.Cells; ++i) chars[i] = static_cast<uint8_t>(text_[start + i]);
  return chars;
}

std::string TLineStore::ShownText(TCellPos from, TCellPos to) const {
  std::string out;
  if (to < from) std::swap(from, to);
  // If the whole range was trimmed away, from now lies behind to and the loop does not run.
  from.Line = std::max(from.Line, first_);
  if (from.Line >= EndLine()) return out;
  to = std::min(to, TCellPos{LastLine(), UINT32_MAX});
  for (uint64_t line = from.Line; line <= to.Line; ++line) {
    const std::u32string chars = Chars(line);
    const size_t begin = line == from.Line ? std::min<size_t>(from.Column, chars.size()) : 0;
    const size_t end = line == to.Line ? std::min<size_t>(to.Column, chars.size()) : chars.size();
    for (size_t i = begin; i < end; ++i) AppendUtf8(out, chars[i]);
    if (line < to.Line && !Wrapped(line)) out.push_back('\n');
  }
  return out;
}

uint64_t TLineStore::LineOf(size_t pos) const { return first_ + IndexOf(std::min(pos, text_.size())); }

TCellPos TLineStore::CellOf(size_t pos) const {
  pos = std::min(pos, text_.size());
  const size_t index = IndexOf(pos);
  const uint64_t line = first_ + index;
  // At the text's end tail_ already knows the cursor, without decoding the line again.
  if (pos == text_.size() && index + 1 == lines_.size())
    return {line, tail_.PendingUtf8() ? ShownTail().Column() : tail_.Column()};
  const TLineEntry& e = lines_[index];
  // For a plain "ab\r\n" with 2 cells, the CR at offset 2 gives column 2 and the LF at offset 3
  // gives column 0.
  const auto offset = static_cast<size_t>(removed_ + pos - e.Start);
  // Behind a plain line's cells there is only its break: a CR there has put the cursor back.
  if (e.Flags & kPlain) return {line, offset <= e.Cells ? static_cast<uint32_t>(offset) : 0};
  return {line, DecodeLine(line, false, pos).Column()};
}

size_t TLineStore::PosOf(TCellPos cell) const {
  if (cell.Line < first_) return 0;
  if (cell.Line >= EndLine()) return text_.size();
  const TLineEntry& e = Entry(cell.Line);
  if (cell.Column >= e.Cells) return ContentEnd(cell.Line);
  const size_t start = LineStart(cell.Line);
  if (e.Flags & kPlain) return start + cell.Column;
  // Cells and bytes do not run in step here, so the line is decoded with the offset of the byte
  // behind each cell.
  const TTerminalDecoder d = DecodeLine(cell.Line, true);
  const std::vector<uint32_t>& bytes = d.Line().Bytes;
  return cell.Column < bytes.size() ? start + bytes[cell.Column] : ContentEnd(cell.Line);
}

size_t TLineStore::EndPosOf(TCellPos cell) const {
  if (cell.Line < first_) return 0;
  if (cell.Line >= EndLine() || cell.Column >= Entry(cell.Line).Cells) return PosOf(cell);
  const size_t pos = PosOf(cell);
  // A character's bytes: a whole UTF-8 sequence, else the one byte (shown as Latin-1, or as a
  // notation of several cells).
  const auto lead = static_cast<uint8_t>(text_[pos]);
  size_t length = 1;
  if (charset_ == TCharset::Utf8 && lead >= 0xC2 && lead <= 0xF4) {
    const size_t needed = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t k = 1;
    while (k < needed && pos + k < text_.size() && Utf8Continues(lead, static_cast<uint8_t>(text_[pos + k]), k)) ++k;
    if (k == needed) length = needed;
  }
  return std::min(pos + length, text_.size());
}

std::vector<uint32_t> TLineStore::MatchesIn(std::u32string_view chars, std::u32string_view what, TShownSearch how) {
  std::vector<uint32_t> found;
  const std::u32string folded = Folded(what, how);
  EachMatch(chars.data(), chars.size(), 0, folded, how, [&](size_t i) {
    found.push_back(static_cast<uint32_t>(i));
    return true;
  });
  return found;
}

std::optional<TCellPos> TLineStore::Find(std::u32string_view what, TShownSearch how, TCellPos from, bool down) const {
  if (what.empty()) return std::nullopt;
  const std::u32string folded = Folded(what, how);
  // A plain line is searched in its bytes, without decoding it; the others are decoded into
  // one decoder's buffers, characters only.
  TTerminalDecoder decoder(charset_);
  decoder.TrackStyles(false);
  const auto search = [&](uint64_t line, size_t fromCol, size_t beforeCol) -> std::optional<uint32_t> {
    std::optional<uint32_t> hit;
    const auto take = [&](size_t i) {
      // The limit holds for where a match starts, not where it ends. With matches at 2, 7 and 12
      // and a limit of 10, the upward search notes 2, then 7, and stops at 12.
      if (i >= beforeCol) return false;
      hit = static_cast<uint32_t>(i);
      return !down;  // downwards the first match; upwards the last one before the limit
    };
    const TLineEntry& e = Entry(line);
    if (e.Flags & kPlain) {
      // Read as unsigned, since a plain char may be negative from 0x80 on and would widen to a
      // wrong character.
      const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data() + LineStart(line));
      EachMatch(bytes, e.Cells, fromCol, folded, how, take);
    } else {
      DecodeInto(decoder, line);
      const std::u32string& chars = decoder.Line().Chars;
      EachMatch(chars.data(), chars.size(), fromCol, folded, how, take);
    }
    return hit;
  };
  if (down) {
    // When from was trimmed away, the search starts at column 0 of the first line kept.
    for (uint64_t line = std::max(from.Line, first_); line < EndLine(); ++line) {
      const size_t fromCol = line == from.Line ? from.Column : 0;
      if (const auto col = search(line, fromCol, SIZE_MAX)) return TCellPos{line, *col};
    }
    return std::nullopt;
  }
  if (from.Line < first_) return std::nullopt;
  for (uint64_t line = std::min(from.Line, LastLine()) + 1; line-- > first_;) {
    const size_t before = line == from.Line ? from.Column : SIZE_MAX;
    if (const auto col = search(line, 0, before)) return TCellPos{line, *col};
  }
  return std::nullopt;
}

}  // namespace marlix
