#pragma once
// What the fuzz targets share: a check that stops the run at the first broken invariant, and a
// reader that turns the fuzzer's bytes into the operations of a structured input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace marlix::fuzz {

/** Stops the process with the broken invariant's name, so that libFuzzer and the replay driver
    both report the input as a failure. */
inline void Check(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", invariant);
  std::abort();
}

/**
 * The fuzzer's bytes read front to back. Reads past the end give zeros and empty texts, so a
 * target never has to test for the end before each read; Done() tells when to stop.
 */
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Done() const { return pos_ >= size_; }
  size_t Left() const { return size_ - pos_; }

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  /** Two bytes, the first one high. */
  uint16_t U16() {
    const uint16_t high = Byte();
    return static_cast<uint16_t>(high << 8 | Byte());
  }
  /** Up to n bytes (fewer at the end of the input). */
  std::string_view Bytes(size_t n) {
    n = std::min(n, Left());
    const std::string_view bytes(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return bytes;
  }
  /** A text of up to 255 bytes given by a length byte. */
  std::string_view Text() { return Bytes(Byte()); }
  /** A run of up to 4999 bytes, so that a few input bytes make the largest reads of a line: a
      length (U16, taken modulo 5000), then a Text repeated to that length; empty when the Text
      is. */
  std::string Run() {
    const size_t length = U16() % 5000;
    const std::string_view pattern = Text();
    std::string bytes;
    if (pattern.empty()) return bytes;
    while (bytes.size() < length) bytes.append(pattern.substr(0, length - bytes.size()));
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace marlix::fuzz
