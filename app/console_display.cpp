#include "console_display.h"

#include <algorithm>

namespace marlix {
namespace {

bool Hidden(char byte, char before) { return byte == '\n' && before == '\r'; }

bool HiddenAt(std::string_view text, size_t i) { return i > 0 && i < text.size() && Hidden(text[i], text[i - 1]); }

// The bytes in [from, to] that show as nothing.
size_t HiddenIn(std::string_view text, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = std::max<size_t>(from, 1); i <= to && i < text.size(); ++i) n += Hidden(text[i], text[i - 1]);
  return n;
}

char16_t DisplayChar(uint8_t byte) {
  if (byte == '\r' || byte == '\n') return kDisplayBreak;
  if (byte == '\t') return u'\t';
  if (byte < 0x20) return static_cast<char16_t>(0x2400 + byte);  // control pictures
  if (byte == 0x7F) return u'\u2421';
  // The C1 controls have neither glyphs nor a meaning here.
  if (byte >= 0x80 && byte < 0xA0) return u'\uFFFD';
  return static_cast<char16_t>(byte);
}

}  // namespace

std::u16string DisplayText(std::string_view bytes, char before) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    if (!Hidden(byte, before)) out.push_back(DisplayChar(static_cast<uint8_t>(byte)));
    before = byte;
  }
  return out;
}

size_t DisplayPos(std::string_view text, size_t pos) {
  pos = std::min(pos, text.size());
  size_t hidden = 0;
  for (size_t i = 1; i < pos; ++i)
    if (Hidden(text[i], text[i - 1])) ++hidden;
  return pos - hidden;
}

size_t BytePos(std::string_view text, size_t displayPos) {
  size_t shown = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const bool hidden = pos > 0 && Hidden(text[pos], text[pos - 1]);
    if (!hidden) {
      if (shown == displayPos) break;
      ++shown;
    }
    ++pos;
  }
  return pos;
}

std::string PlainText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char before = 0;
  for (const char byte : bytes) {
    if (!Hidden(byte, before)) out.push_back(byte == '\r' ? '\n' : byte);
    before = byte;
  }
  return out;
}

std::string ConsoleBytes(std::string_view plain) {
  std::string out;
  out.reserve(plain.size() + plain.size() / 8);
  for (size_t i = 0; i < plain.size(); ++i) {
    const char c = plain[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') ++i;
    } else if (c != '\0') {
      out.push_back(c);
    }
  }
  return out;
}

TDisplayEdit TConsoleDisplay::Apply(const TConsoleChange& change) {
  const size_t end = std::min(change.End, text_.size());
  const size_t start = std::min(change.Start, end);
  // The byte behind the change may be the LF of a pair that the change makes or breaks.
  const size_t tail = end < text_.size() ? 1 : 0;
  TDisplayEdit edit;
  edit.Start = DisplayPosOf(start);
  edit.End = DisplayPosOf(end + tail);
  // Only the changed bytes and the one behind them can change whether they show.
  hidden_ -= HiddenIn(text_, start, end);
  text_.replace(start, end - start, change.Bytes);
  hidden_ += HiddenIn(text_, start, start + change.Bytes.size());
  const size_t count = change.Bytes.size() + tail;
  edit.Text = DisplayText(std::string_view(text_).substr(start, count), start > 0 ? text_[start - 1] : 0);
  return edit;
}

size_t TConsoleDisplay::DisplayPosOf(size_t pos) const {
  pos = std::min(pos, text_.size());
  if (pos <= text_.size() / 2) return DisplayPos(text_, pos);
  size_t shown = DisplayLength();
  for (size_t i = text_.size(); i > pos; --i) shown -= !HiddenAt(text_, i - 1);
  return shown;
}

size_t TConsoleDisplay::BytePosOf(size_t displayPos) const {
  const size_t length = DisplayLength();
  if (displayPos >= length) return text_.size();
  if (displayPos <= length / 2) return BytePos(text_, displayPos);
  // Walking back from the end, the byte that shows as character displayPos is the one at which
  // the count of characters in front of it comes down to displayPos.
  size_t shown = length;
  size_t i = text_.size();
  while (i > 0) {
    --i;
    if (HiddenAt(text_, i)) continue;
    if (--shown == displayPos) return i;
  }
  return 0;
}

}  // namespace marlix
