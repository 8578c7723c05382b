#pragma once
// Reading and checking an object file of hexadecimal text records before anything of it is
// sent to the board. A record is
//   ":" count(2 hex) address(4 hex) type(2 hex) data(2 hex per byte) checksum(2 hex)
// with the checksum making the sum of all its bytes a multiple of 256. Type 00 is data; any
// other type ends the file, and nothing after that record is read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

struct ObjRecord {
  uint8_t count = 0;      // data bytes
  uint16_t address = 0;   // byte address of the first data byte
  uint8_t type = 0;
  std::vector<uint8_t> data;
  int line = 0;           // 1-based line of the file it came from
};

struct ObjFile {
  std::vector<ObjRecord> records;  // up to and including the end record
  std::string error;               // empty when the file is sound
};

/** The largest count whose re-encoded line still fits the 120-byte record buffer. */
constexpr int kMaxRecordBytes = 107;

/**
 * Parses and checks the text. A sound file yields its records up to the first one of non-zero
 * type; otherwise error names the line and what is wrong: a field that is not hexadecimal, an
 * odd or too large count, a count with a sign, a line cut short, a checksum that does not match,
 * or the end of the file before an end record.
 */
ObjFile ParseObjectFile(std::string_view text);

}  // namespace marlix
