#pragma once
// The text the instrument programs exchange with the host: settings come as "P" and a fixed
// number of four-digit hex fields, frames go out as four-digit hex groups closed by "Q".

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace marlix::board {

/**
 * Collects command lines from the bytes the host sends: "P" followed by 4 x fieldCount hex
 * digits (either case), no separator, no terminator. "P" always begins a fresh line, dropping
 * a partial one; any other byte that is not a hex digit drops the partial line, and bytes
 * outside a line are ignored. A line is complete on its last digit.
 */
class InstrumentLineReader {
 public:
  static constexpr size_t kMaxFields = 8;
  using Fields = std::array<uint16_t, kMaxFields>;

  /** fieldCount from 1 to kMaxFields; other counts are taken as kMaxFields. */
  explicit InstrumentLineReader(size_t fieldCount);

  /** One byte from the host; the fields (the first fieldCount of the array, each as sent, 16
      bits unsigned) when it completed a line. */
  std::optional<Fields> Take(unsigned char byte);

 private:
  size_t digitsPerLine_;
  bool inLine_ = false;
  size_t digits_ = 0;
  Fields fields_{};
};

/** The frame of signed 16-bit values: each as four upper-case hex digits of its two's
    complement, then "Q". */
std::string EncodeInstrumentFrame(std::span<const int16_t> values);

}  // namespace marlix::board
