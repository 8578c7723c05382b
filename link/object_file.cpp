#include "object_file.h"

#include <cstdio>

namespace marlix {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Hex2(unsigned v) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", v & 0xFFu);
  return text;
}

// Reads the fields of one record line by line position, naming what is wrong.
class LineReader {
 public:
  LineReader(std::string_view line, int number) : line_(line), number_(number) {}

  bool Field(int digits, const char* name, unsigned& value, std::string& error) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
      if (pos_ >= line_.size()) {
        error = Where() + "the line ends inside the " + std::string(name);
        return false;
      }
      const char c = line_[pos_];
      const int d = HexDigit(c);
      if (d < 0) {
        error = Where() + "the " + std::string(name) + " is not hexadecimal ('" + Printable(c) + "' at column " +
                std::to_string(pos_ + 1) + ")";
        return false;
      }
      value = value * 16 + static_cast<unsigned>(d);
      ++pos_;
    }
    return true;
  }

  char Peek() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }
  bool AtEnd() const { return pos_ >= line_.size(); }
  size_t Pos() const { return pos_; }
  std::string Where() const { return "Line " + std::to_string(number_) + ": "; }

  static std::string Printable(char c) {
    if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127) return std::string(1, c);
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
    return text;
  }

 private:
  std::string_view line_;
  int number_;
  size_t pos_ = 1;  // after the ':'
};

}  // namespace

ObjFile ParseObjectFile(std::string_view text) {
  ObjFile file;
  size_t pos = 0;
  int lineNumber = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
    if (line.empty()) continue;

    LineReader reader(line, lineNumber);
    if (line[0] != ':') {
      file.error = reader.Where() + "a record must start with ':'";
      return file;
    }
    if (reader.Peek() == '+' || reader.Peek() == '-') {
      file.error = reader.Where() + "the byte count has a sign";
      return file;
    }
    ObjRecord record;
    record.line = lineNumber;
    unsigned count, address, type, checksum;
    if (!reader.Field(2, "byte count", count, file.error)) return file;
    if (count % 2 != 0) {
      file.error = reader.Where() + "odd byte count " + Hex2(count) + " (the board takes whole 16-bit words)";
      return file;
    }
    if (count > static_cast<unsigned>(kMaxRecordBytes)) {
      file.error = reader.Where() + "byte count " + Hex2(count) + " is above the limit of " +
                   std::to_string(kMaxRecordBytes) + " bytes a record";
      return file;
    }
    if (!reader.Field(4, "address", address, file.error)) return file;
    if (!reader.Field(2, "record type", type, file.error)) return file;
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    for (unsigned i = 0; i < count; ++i) {
      unsigned byte;
      if (!reader.Field(2, "data", byte, file.error)) return file;
      record.data.push_back(static_cast<uint8_t>(byte));
      sum += byte;
    }
    if (!reader.Field(2, "checksum", checksum, file.error)) return file;
    if (!reader.AtEnd()) {
      file.error = reader.Where() + "unexpected text after the checksum at column " + std::to_string(reader.Pos() + 1);
      return file;
    }
    const unsigned expected = (256 - (sum & 0xFF)) & 0xFF;
    if (checksum != expected) {
      file.error = reader.Where() + "checksum " + Hex2(checksum) + " found, " + Hex2(expected) + " expected";
      return file;
    }
    record.count = static_cast<uint8_t>(count);
    record.address = static_cast<uint16_t>(address);
    record.type = static_cast<uint8_t>(type);
    file.records.push_back(std::move(record));
    if (type != 0) return file;
  }
  file.error = "Line " + std::to_string(lineNumber + 1) + ": the file ends before its end record";
  return file;
}

}  // namespace marlix
