/*
 * Decodes host bytes into 16-bit fields, keeping the partial line between calls, and encodes
 * signed values as hex text for the other direction.
 */
#include "instrument_line.h"

namespace marlix::board {
namespace {

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

InstrumentLineReader::InstrumentLineReader(size_t fieldCount)
    : digitsPerLine_(4 * (fieldCount >= 1 && fieldCount <= kMaxFields ? fieldCount : kMaxFields)) {}

std::optional<InstrumentLineReader::Fields> InstrumentLineReader::Take(unsigned char byte) {
  if (byte == 'P') {
    inLine_ = true;
    digits_ = 0;
    fields_.fill(0);
    return std::nullopt;
  }
  if (!inLine_) return std::nullopt;
  const int digit = HexValue(byte);
  if (digit < 0) {
    inLine_ = false;
    return std::nullopt;
  }
  // Four digits share a field, most significant first: after 1 and 2, an A turns 0x12 into 0x12A.
  uint16_t& field = fields_[digits_ / 4];
  field = static_cast<uint16_t>((field << 4) | digit);
  if (++digits_ < digitsPerLine_) return std::nullopt;
  // Further digits are ignored until another P resets digits_, so the index above stays within the
  // line's fields.
  inLine_ = false;
  return fields_;
}

std::string EncodeInstrumentFrame(std::span<const int16_t> values) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string frame;
  frame.reserve(4 * values.size() + 1);
  for (const int16_t value : values) {
    // The unsigned copy keeps the bit pattern: -2 becomes 0xFFFE and goes out as FFFE.
    const auto bits = static_cast<uint16_t>(value);
    for (int shift = 12; shift >= 0; shift -= 4) frame.push_back(kDigits[(bits >> shift) & 0xF]);
  }
  frame.push_back('Q');
  return frame;
}

}  // namespace marlix::board
