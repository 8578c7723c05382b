// The object-file reader and the download built on it. The text is parsed, and the parse is
// checked against the text; then the whole download runs on the text as an open file, against
// a scripted board that answers the wake-up, on the virtual tick clock, with every message
// recorded instead of shown.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "board_link.h"
#include "download.h"
#include "fuzz_check.h"
#include "object_file.h"
#include "recording_desktop.h"
#include "scripted_device.h"

namespace {

using marlix::ObjFile;
using marlix::ObjRecord;
using marlix::fuzz::Check;

// Any input is read only as far as a download can use it: past the bound on what precedes the
// end record by at most one line and its line end.
constexpr size_t kMostRead = marlix::kMaxObjectFileBytes + marlix::kMaxLineChars + 2;

std::string Hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The text's line of a 1-based number, where LF, CR LF and a lone CR each end a line, without
// the byte-order mark of the first line and the blanks before the record.
std::string_view LineOf(std::string_view text, int number) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t pos = 0;
  for (int n = 1; n < number && pos <= text.size(); ++n) {
    const size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) return {};
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  if (pos > text.size()) return {};
  std::string_view line = text.substr(pos, text.find_first_of("\r\n", pos) - pos);
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  return line;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// A record as its line would be written, checksum and all.
std::string Encoded(const ObjRecord& record) {
  unsigned sum = record.count + (record.address >> 8) + (record.address & 0xFFu) + record.type;
  std::string line = ":" + Hex2(record.count) + Hex2(record.address >> 8) + Hex2(record.address) + Hex2(record.type);
  for (const uint8_t byte : record.data) {
    line += Hex2(byte);
    sum += byte;
  }
  return line + Hex2(256 - (sum & 0xFF));
}

// A sound parse holds data records and one end record, each just as its line gives it: a data
// record's line holds nothing else but blanks, the end record's line anything after it.
void CheckParse(std::string_view text, const ObjFile& obj) {
  Check(obj.bytesRead <= std::min(text.size(), kMostRead), "the reading stops within its bound");
  if (!obj.error.empty()) {
    Check(obj.error.rfind("Line ", 0) == 0 || obj.error == marlix::kTooManyRecordsMessage,
          "a fault names its line, or is the loader's own for too many records");
    return;
  }
  Check(!obj.records.empty() && obj.records.back().type != 0, "a sound file ends with its end record");
  Check(obj.records.size() <= marlix::kMaxRecords, "a sound file holds no more records than a pass sends");
  int lastLine = 0;
  for (size_t i = 0; i < obj.records.size(); ++i) {
    const ObjRecord& record = obj.records[i];
    Check(i + 1 == obj.records.size() || record.type == 0, "only the last record has a type other than data");
    Check(record.data.size() == record.count, "a record holds its count of data bytes");
    Check(record.count % 2 == 0 && record.count <= marlix::kMaxRecordBytes,
          "a record holds whole words, within the limit");
    Check(record.line > lastLine, "records come in the order of their lines");
    lastLine = record.line;
    const std::string_view line = LineOf(text, record.line);
    const std::string encoded = Encoded(record);
    Check(Upper(line.substr(0, encoded.size())) == encoded, "a record is what its line says");
    if (record.type == 0)
      Check(std::all_of(line.begin() + static_cast<std::ptrdiff_t>(std::min(encoded.size(), line.size())),
                        line.end(), IsBlank),
            "a data record's line holds nothing after it but blanks");
  }
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

unsigned HexAt(const std::string& line, size_t pos) {
  auto digit = [](char c) { return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10); };
  return digit(line[pos]) * 16 + digit(line[pos + 1]);
}

// A record line as the board gets it: ":" and pairs of upper-case hex digits, CR LF, within the
// 120-byte buffer, its word count right and its checksum summing the record to zero. Returns
// its bytes after the ':'.
std::vector<unsigned> CheckRecordLine(const std::string& line) {
  Check(line.size() <= 119, "a record line fits its 120-byte buffer");
  Check(line.size() >= 4 && line[0] == ':' && line.substr(line.size() - 2) == "\r\n", "a record line is ':' ... CR LF");
  const size_t digits = line.size() - 3;
  Check(digits % 2 == 0, "a record line has whole bytes");
  std::vector<unsigned> bytes;
  unsigned sum = 0;
  for (size_t i = 1; i < 1 + digits; i += 2) {
    Check(IsUpperHex(line[i]) && IsUpperHex(line[i + 1]), "a record line is upper-case hex");
    bytes.push_back(HexAt(line, i));
    sum += bytes.back();
  }
  Check(bytes.size() >= 5 && bytes[0] + 5 == bytes.size(), "a record line carries its word count of data");
  Check(sum % 256 == 0, "a record line's checksum makes its sum zero");
  return bytes;
}

// One pass as the board got it: the pass letter, then a record line for each record of the
// file, word counts, word addresses, and the high (H) or low (L) byte of every word.
size_t CheckPass(const std::vector<std::string>& pieces, size_t at, char pass, const ObjFile& obj) {
  Check(at < pieces.size() && pieces[at] == std::string(1, pass), "a pass begins with its letter");
  ++at;
  for (const ObjRecord& record : obj.records) {
    Check(at < pieces.size(), "every record goes out in every pass");
    const std::vector<unsigned> bytes = CheckRecordLine(pieces[at++]);
    Check(bytes[0] == record.count / 2u, "a record goes out with its word count");
    Check((bytes[1] << 8 | bytes[2]) == record.address / 2u, "a record goes out at its word address");
    Check(bytes[3] == record.type, "a record goes out with its type");
    for (size_t w = 0; w < bytes[0]; ++w)
      Check(bytes[4 + w] == record.data[2 * w + (pass == 'H' ? 0 : 1)], "a pass carries its byte of every word");
  }
  return at;
}

// The board's progress as the download reports it.
class CountingProgress : public marlix::DownloadProgress {
 public:
  void Begin(int records) override {
    Check(begun == 0 && ended == 0, "a download begins once");
    ++begun;
    this->records = records;
  }
  void Pass(char letter) override {
    Check(begun == 1 && (letter == 'H' || letter == 'L'), "a pass is H or L, after the begin");
    passes += letter;
    last = 0;
  }
  void Sent(int sent) override {
    Check(sent == last + 1 && sent <= records, "records are counted one by one, up to the file's");
    last = sent;
  }
  bool Cancelled() override { return false; }
  void End() override { ++ended; }

  int begun = 0;
  int ended = 0;
  int records = 0;
  int last = 0;
  std::string passes;
};

void CheckDownload(std::string& text, const ObjFile& obj) {
  marlix::VirtualTickClock clock{0};
  marlix::test::RecordingDesktop desktop;
  marlix::TBoardLine line{clock};
  marlix::test::ScriptedPort port(line);
  port->onWrite = [](marlix::test::ScriptedDevice& device, const std::string& written) {
    if (written == "\r\n") device.Feed("\r\nMarlix> ");
    if (written == "H" || written == "L") device.Feed(written);
  };

  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  Check(file != nullptr, "the text opens as a file");
  CountingProgress progress;
  const int owner = 0;
  const int16_t result = line.DownloadObjectFile(&owner, file, &progress);
  std::fclose(file);

  std::vector<std::string> pieces;
  for (const auto& write : port->writes) pieces.push_back(write.bytes);

  if (!obj.error.empty()) {
    Check(result == -1, "a refused file fails the download");
    Check(pieces.empty(), "a refused file sends nothing");
    Check(desktop.messages.size() == 1 && desktop.messages[0].caption == "File Error" &&
              desktop.messages[0].text == obj.error,
          "a refused file is told with the fault the reader found");
    Check(progress.begun == 0, "a refused file shows no progress");
    return;
  }

  Check(pieces.size() >= 4 && pieces[0] == "R" && pieces[1] == "\r\n" && pieces[2] == "R",
        "a download wakes the board first");
  Check(progress.begun == 1 && progress.ended == 1, "a download that began ends once");
  Check(progress.records == static_cast<int>(obj.records.size()), "the progress is told the file's record count");
  Check(desktop.waitCursorDepth == 0, "the wait cursor is put back");
  size_t at = CheckPass(pieces, 3, 'H', obj);
  at = CheckPass(pieces, at, 'L', obj);
  Check(at + 1 == pieces.size() && pieces[at] == "G", "both passes are followed by G and nothing else");
  Check(result == 0 && desktop.messages.empty(), "a sound file loads without a message");
  Check(progress.passes == "HL", "the progress sees both passes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const ObjFile obj = marlix::ParseObjectFile(text);
  CheckParse(text, obj);
  CheckDownload(text, obj);
  return 0;
}
