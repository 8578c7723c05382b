#pragma once
// The text buffer in which a download builds each record line it sends.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace marlix {

/** A record line of at most 119 characters, always NUL-terminated: what does not fit is
    dropped, never written past the buffer. A checked record always fits. */
class TRecordLine {
 public:
  static constexpr size_t kSize = 120;  // bytes, the terminator included

  /** Starts a new line with its ":". */
  void Start() {
    text_[0] = ':';
    text_[1] = '\0';
  }
  /** Appends the two upper-case hex digits of the low 8 bits of value. */
  void AppendHexByte(uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char text[3] = {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF], '\0'};
    Append(text);
  }
  void Append(const char* text) {
    size_t length = Length();
    for (; *text && length + 1 < text_.size(); ++text) text_[length++] = *text;
    text_[length] = '\0';
  }
  std::string_view Text() const { return {text_.data(), Length()}; }

 private:
  size_t Length() const { return strnlen(text_.data(), text_.size() - 1); }

  std::array<char, kSize> text_{};
};

}  // namespace marlix
