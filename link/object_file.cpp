#include "object_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace marlix {
namespace {

constexpr int kEnd = -1;
// The DOS end-of-file mark that old editors and copies left after the last line.
constexpr int kCtrlZ = 0x1A;

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool IsLineEnd(int c) { return c == '\n' || c == '\r'; }

std::string Hex2(unsigned v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(v >> 4) & 0xF], kDigits[v & 0xF]};
}

std::string Printable(int c) {
  if (c >= 32 && c < 127) return std::string(1, static_cast<char>(c));
  return "\\x" + Hex2(static_cast<unsigned>(c));
}

/** Where the bytes come from: the next one (0 to 255) or kEnd; failure names a read that failed. */
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Next() = 0;
  std::string failure;
};

class TextSource : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  int Next() override { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : kEnd; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::FILE* file) : file_(file) {}
  int Next() override {
    const int c = std::getc(file_);
    if (c != EOF) return c;
    if (std::ferror(file_)) failure = std::strerror(errno);
    return kEnd;
  }

 private:
  std::FILE* file_;
};

// Reads records byte by byte with a look-ahead of one byte that is fetched only when needed, so
// that the source is left right after the last byte the checks looked at. Every step returns
// false once error has been set.
class RecordReader {
 public:
  explicit RecordReader(ByteSource& source) : source_(source) {}

  ObjFile Read() {
    ReadRecords();
    file_.bytesRead = read_;
    return std::move(file_);
  }

 private:
  bool ReadRecords() {
    if (!SkipByteOrderMark()) return false;
    for (;;) {
      // Lines are bounded, so only a run of blank lines can get here after the bound.
      if (read_ > kMaxObjectFileBytes)
        return Fail("no end record in the first " + std::to_string(kMaxObjectFileBytes) + " bytes of the file");
      if (!SkipBlanks()) return false;
      const int c = Peek();
      if (IsLineEnd(c)) {
        TakeLineEnd();
        continue;
      }
      if (c == kEnd || c == kCtrlZ) return FileEnds();
      if (c != ':') return Fail("a record must start with ':'");
      if (file_.records.size() == kMaxRecords) {
        file_.error = kTooManyRecordsMessage;
        return false;
      }
      ObjRecord record;
      if (!ReadRecord(record)) return false;
      const bool end = record.type != 0;
      file_.records.push_back(std::move(record));
      // Nothing after the end record is read, not even the rest of its line.
      if (end) return true;

      lineHasRecord_ = true;
      if (!SkipBlanks()) return false;
      const int after = Peek();
      if (IsLineEnd(after)) {
        TakeLineEnd();
      } else if (after != kEnd && after != kCtrlZ) {
        return Fail("unexpected text after the checksum at column " + std::to_string(column_ + 1));
      }
    }
  }

  bool ReadRecord(ObjRecord& record) {
    record.line = line_;
    if (!Take()) return false;
    if (Peek() == '+' || Peek() == '-') return Fail("the byte count has a sign");
    unsigned count, address, type, checksum;
    if (!Field(2, "byte count", count)) return false;
    if (count % 2 != 0) return Fail("odd byte count " + Hex2(count) + " (the board takes whole 16-bit words)");
    if (count > static_cast<unsigned>(kMaxRecordBytes))
      return Fail("byte count " + Hex2(count) + " is above the limit of " + std::to_string(kMaxRecordBytes) +
                  " bytes a record");
    if (!Field(4, "address", address) || !Field(2, "record type", type)) return false;
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    record.data.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      unsigned byte;
      if (!Field(2, "data", byte)) return false;
      record.data.push_back(static_cast<uint8_t>(byte));
      sum += byte;
    }
    if (!Field(2, "checksum", checksum)) return false;
    const unsigned expected = (256 - (sum & 0xFF)) & 0xFF;
    if (checksum != expected) return Fail("checksum " + Hex2(checksum) + " found, " + Hex2(expected) + " expected");
    record.count = static_cast<uint8_t>(count);
    record.address = static_cast<uint16_t>(address);
    record.type = static_cast<uint8_t>(type);
    return true;
  }

  bool Field(int digits, const std::string& name, unsigned& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
      const int c = Peek();
      if (c == kEnd && !source_.failure.empty()) return ReadFailed();
      if (c == kEnd || c == kCtrlZ || IsLineEnd(c)) return Fail("the line ends inside the " + name);
      const int d = HexDigit(c);
      if (d < 0)
        return Fail("the " + name + " is not hexadecimal ('" + Printable(c) + "' at column " +
                    std::to_string(column_ + 1) + ")");
      if (!Take()) return false;
      value = value * 16 + static_cast<unsigned>(d);
    }
    return true;
  }

  // Editors that write UTF-8 put EF BB BF before the first line; the old reading skipped it as
  // it skipped anything before the first record it could read.
  bool SkipByteOrderMark() {
    if (Peek() != 0xEF) return true;
    static constexpr int kMark[] = {0xEF, 0xBB, 0xBF};
    for (const int byte : kMark) {
      if (Peek() != byte) return Fail("a record must start with ':'");
      if (!Take()) return false;
    }
    column_ = 0;
    return true;
  }

  bool SkipBlanks() {
    while (IsBlank(Peek()))
      if (!Take()) return false;
    return true;
  }

  // LF, CR LF and a lone CR each end one line.
  void TakeLineEnd() {
    const int c = Peek();
    peeked_ = false;
    if (c == '\r' && Peek() == '\n') peeked_ = false;
    ++line_;
    column_ = 0;
    lineHasRecord_ = false;
  }

  bool FileEnds() {
    if (!source_.failure.empty()) return ReadFailed();
    // The end record was due on the line after the last record's.
    if (lineHasRecord_) ++line_;
    return Fail("the file ends before its end record");
  }

  bool ReadFailed() { return Fail("the file cannot be read (" + source_.failure + ")"); }

  int Peek() {
    if (!peeked_) {
      peeked_ = true;
      c_ = source_.Next();
      if (c_ != kEnd) ++read_;
    }
    return c_;
  }

  // Takes the byte looked at as the next character of the line, which may not grow too long.
  bool Take() {
    if (column_ >= kMaxLineChars) return Fail("the line is longer than " + std::to_string(kMaxLineChars) + " characters");
    Peek();
    peeked_ = false;
    ++column_;
    return true;
  }

  bool Fail(const std::string& what) {
    file_.error = "Line " + std::to_string(line_) + ": " + what;
    return false;
  }

  ByteSource& source_;
  ObjFile file_;
  int c_ = kEnd;
  bool peeked_ = false;
  size_t read_ = 0;    // bytes fetched from the source
  int line_ = 1;       // 1-based line of the byte looked at
  size_t column_ = 0;  // characters taken of that line
  bool lineHasRecord_ = false;
};

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return nullptr;
}

OpenedObjectFile NotRegular(mode_t type) {
  OpenedObjectFile opened;
  opened.status = OpenedObjectFile::Status::kNotRegularFile;
  const char* kind = KindOf(type);
  opened.reason = kind ? std::string("Not a regular file (") + kind + ")." : std::string("Not a regular file.");
  return opened;
}

}  // namespace

ObjFile ReadObjectFile(std::FILE* file) {
  StreamSource source(file);
  return RecordReader(source).Read();
}

ObjFile ParseObjectFile(std::string_view text) {
  TextSource source(text);
  return RecordReader(source).Read();
}

OpenedObjectFile OpenObjectFile(const std::string& path, const char* mode) {
  OpenedObjectFile opened;
  int access;
  if (std::strcmp(mode, "r") == 0) {
    access = O_RDONLY;
  } else if (std::strcmp(mode, "r+") == 0) {
    access = O_RDWR;
  } else {
    return opened;
  }
  // Looked at before it is opened: the open of a device alone can act on it (a serial port
  // raises its control lines, a tape rewinds), and a directory opened for writing would only
  // say that it cannot be opened.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return opened;
  if (!S_ISREG(info.st_mode)) return NotRegular(info.st_mode);
  // The name may be another file by the time it is opened. Without O_NONBLOCK the open of a
  // FIFO waits for a writer, for ever if none comes; O_NOCTTY keeps a terminal from becoming
  // ours.
  const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return opened;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || flags < 0) {
    ::close(fd);
    return opened;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return NotRegular(info.st_mode);
  }
  if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return opened;
  }
  opened.file.reset(::fdopen(fd, mode));
  if (!opened.file) {
    ::close(fd);
    return opened;
  }
  opened.status = OpenedObjectFile::Status::kOpened;
  return opened;
}

std::string UnableToOpenText(const std::string& name, const OpenedObjectFile& opened) {
  std::string text = "Unable to open file: " + name;
  if (!opened.reason.empty()) text += "\n\r" + opened.reason;
  return text;
}

}  // namespace marlix
