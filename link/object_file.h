#pragma once
// Opening, reading and checking an object file of hexadecimal text records before anything of
// it is sent to the board. A record is
//   ":" count(2 hex) address(4 hex) type(2 hex) data(2 hex per byte) checksum(2 hex)
// with the checksum making the sum of all its bytes a multiple of 256. Type 00 is data; any
// other type ends the file, and nothing after that record is read.
//
// The reading is bounded: it stops at the end record, at the record that would be one too many
// for a pass, at a line longer than any record could make it, and after a fixed number of
// bytes, so that a device, an endless stream or a huge file is refused as soon as it shows
// what it is, with neither the memory nor the time of reading it all.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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
  std::string error;               // empty when the file is sound; the text to show otherwise
  size_t bytesRead = 0;            // how much of the file the reading took
};

/** The largest count whose re-encoded line still fits the 120-byte record buffer. */
constexpr int kMaxRecordBytes = 107;
/** The records a pass sends at most, end record included. */
constexpr size_t kMaxRecords = 1001;
/** The longest line taken: a record of kMaxRecordBytes is 225 characters, the rest is room for
    blanks around it. */
constexpr size_t kMaxLineChars = 256;
/** What is read of a file at most before its end record: four times what 1001 records of the
    longest lines take, the rest is room for blank lines. */
constexpr size_t kMaxObjectFileBytes = 1u << 20;
/** The refusal of a file of more than kMaxRecords records, as the board's loader always said it. */
inline constexpr char kTooManyRecordsMessage[] = "Error #1 in .OBJ format";

/**
 * Reads and checks the stream from its current position, one byte at a time and no further
 * than the checks need. A sound file yields its records up to the first one of non-zero type,
 * and the stream is left just after that record's checksum. Otherwise error says what is wrong:
 * kTooManyRecordsMessage when a record beyond kMaxRecords begins; else, naming the line, a field
 * that is not hexadecimal, an odd or too large count, a count with a sign, a line cut short, a
 * checksum that does not match, text after a data record, a line longer than kMaxLineChars,
 * no end record within kMaxObjectFileBytes, a read that failed, or the end of the file before
 * an end record.
 *
 * Taken as they always loaded: a UTF-8 byte-order mark at the start, blank lines, blanks and
 * tabs around a record, LF, CR LF or CR line ends, and anything after the end record on its
 * line or after it (a DOS end-of-file mark, Ctrl-Z, included). A Ctrl-Z where a record or a
 * line end is due ends the file.
 */
ObjFile ReadObjectFile(std::FILE* file);

/** The same reading over text held in memory. */
ObjFile ParseObjectFile(std::string_view text);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

struct OpenedObjectFile {
  enum class Status {
    kOpened,
    kCannotOpen,     // it does not exist, may not be opened in the mode, or the mode is unknown
    kNotRegularFile  // a directory, a device, a FIFO or a socket
  };
  Status status = Status::kCannotOpen;
  FileHandle file;     // open, at its start, when kOpened
  std::string reason;  // for kNotRegularFile: "Not a regular file (a directory)." and the like
};

/**
 * Opens the file for a download in the stream mode "r" or "r+" (text, as the commands always
 * opened it). What is not a regular file is refused without being opened, and the open never
 * blocks, so a FIFO with no writer, one put in the file's place meanwhile included, is refused
 * like any other file that is not a regular one. The stream is blocking and closed on exec.
 */
OpenedObjectFile OpenObjectFile(const std::string& path, const char* mode);

/** "Unable to open file: NAME", with the reason on a line of its own when there is one. */
std::string UnableToOpenText(const std::string& name, const OpenedObjectFile& opened);

}  // namespace marlix
