#include "download.h"

#include <cstring>
#include <string>

#include "board_line.h"
#include "board_link.h"
#include "comm.h"
#include "object_file.h"

namespace marlix {

std::array<char, 120> RecordLine{};

namespace {

size_t RecordLength() { return strnlen(RecordLine.data(), RecordLine.size() - 1); }

void StartRecordLine() {
  RecordLine[0] = ':';
  RecordLine[1] = '\0';
}

// Appends within the buffer; a checked record always fits, and nothing ever writes past it.
void AppendText(const char* text) {
  size_t length = RecordLength();
  for (; *text && length + 1 < RecordLine.size(); ++text) RecordLine[length++] = *text;
  RecordLine[length] = '\0';
}

// Reads the file for a download; an empty list of records after telling the user why not.
ObjFile ReadChecked(WindowHandle owner, std::FILE* file) {
  ObjFile obj = ReadObjectFile(file);
  if (!obj.error.empty()) {
    Desktop().MessageBox(owner, obj.error, "File Error", kMbIconExclamation);
    obj.records.clear();
  }
  return obj;
}

// Watches the line under a download: a write that fails, or a hang-up that the drains or the
// shell's timer noticed meanwhile (the waits keep the shell's timers running), ends it at once,
// so that no record goes out into nothing.
class LineGuard {
 public:
  LineGuard(WindowHandle owner, int16_t id) : owner_(owner), id_(id), losses_(BoardLine().Losses) {
    TCommSettings unused;
    open_ = GetCommState(id, unused) == 0;
  }

  /** Writes the bytes and waits until the line has taken them (a record must be out before
      the wait that paces it starts); false, after telling the user, when the line is gone. */
  bool Send(std::string_view bytes) {
    if (told_) return false;
    if (WriteCommWait(id_, bytes) < 0 && open_) {
      if (BoardLine().Losses != losses_) return Fail(Reason());
      // A device that stopped taking bytes ends the download; only a hang-up loses the line.
      const int errors = GetCommError(id_, nullptr);
      if (errors >= 0 && !(errors & kCeHangUp)) return Fail("a write to the board failed", false);
      if (id_ == CommId) LoseBoardLine("the line hung up");
      return Fail("the line hung up");
    }
    return Ok();
  }

  /** False, after telling the user, once the line has been lost. */
  bool Ok() {
    if (told_) return false;
    if (BoardLine().Losses == losses_) return true;
    return Fail(Reason());
  }

 private:
  std::string Reason() const {
    return BoardLine().Reason.empty() ? std::string("the line hung up") : BoardLine().Reason;
  }

  // lost: the line has gone; otherwise it is still open but stopped taking bytes.
  bool Fail(const std::string& reason, bool lost = true) {
    told_ = true;
    const std::string port = BoardLine().Port.empty() ? std::string("the board") : BoardLine().Port;
    const std::string what = lost ? "Connection lost: " : "The line stopped taking bytes: ";
    Desktop().MessageBox(owner_, what + port + " (" + reason + ").\n\rThe download has stopped.",
                         "Communications Error", kMbIconExclamation);
    return false;
  }

  WindowHandle owner_;
  int16_t id_;
  uint32_t losses_;
  bool open_ = false;
  bool told_ = false;
};

// Waits between the download's steps on the clock its progress gives.
void Wait(DownloadProgress* progress, int16_t ticks) { WaitTicksOn(progress ? progress->Clock() : Ticks(), ticks); }

// Sends one pass of the records, which the reading has held to kMaxRecords; false when the line
// or the user stopped it.
bool SendPass(const ObjFile& obj, char pass, LineGuard& line, DownloadProgress* progress) {
  const char passCommand[2] = {pass, '\0'};
  if (!line.Send(passCommand)) return false;
  Wait(progress, 1);
  if (!line.Ok()) return false;
  if (progress) progress->Pass(pass);

  int32_t recordCount = 0;
  for (const ObjRecord& record : obj.records) {
    ++recordCount;

    const uint16_t words = record.count / 2;
    const uint16_t wordAddress = record.address / 2;
    StartRecordLine();
    AppendHexByte(words);
    uint16_t sum = words;
    AppendHexByte(wordAddress >> 8);
    AppendHexByte(wordAddress & 0xFF);
    sum = static_cast<uint16_t>(sum + (wordAddress >> 8) + (wordAddress & 0xFF));
    sum = static_cast<uint16_t>(sum + record.type);
    AppendHexByte(record.type);
    for (uint16_t w = 0; w < words; ++w) {
      const uint8_t byte = record.data[2u * w + (pass == 'H' ? 0u : 1u)];
      AppendHexByte(byte);
      sum = static_cast<uint16_t>(sum + byte);
    }
    AppendHexByte(static_cast<uint16_t>(256 - (sum % 256)));
    AppendText("\r\n");
    if (!line.Send(std::string_view(RecordLine.data(), RecordLength()))) return false;
    Wait(progress, 1);
    if (!line.Ok()) return false;

    if (progress) {
      progress->Sent(recordCount);
      if (progress->Cancelled()) {
        Desktop().ShowStatus("Download cancelled", 5000);
        return false;
      }
    }
    if (record.type != 0) return true;
  }
  // A checked file always ends with its end record.
  return true;
}

}  // namespace

void AppendHexByte(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char text[3] = {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF], '\0'};
  AppendText(text);
}

bool CheckObjectFile(WindowHandle owner, std::FILE* file) { return !ReadChecked(owner, file).records.empty(); }

int16_t DownloadObjectFile(WindowHandle owner, std::FILE* file, int16_t id, DownloadProgress* progress) {
  // Read and check everything a download can use first, so that a malformed file, or one of
  // more records than a pass takes, never leaves the board half loaded.
  const ObjFile obj = ReadChecked(owner, file);
  if (obj.records.empty()) return -1;

  LineGuard line(owner, id);
  RxBuffer[0] = 0;
  if (!line.Send("R")) return -1;
  Wait(progress, 5);
  if (!line.Send("\r\n")) return -1;
  Wait(progress, 1);
  DrainComm();
  if (!line.Ok()) return -1;
  if (RxBuffer[0] == 0) {
    Desktop().MessageBox(owner, kNotRespondingText, "Communications Error",
                         kMbIconExclamation);
    return -1;
  }

  Desktop().WaitCursor(true);
  if (progress) progress->Begin(static_cast<int>(obj.records.size()));
  int16_t result = -1;
  if (line.Send("R")) {
    Wait(progress, 5);
    if (SendPass(obj, 'H', line, progress)) {
      std::rewind(file);
      Wait(progress, 2);
      if (SendPass(obj, 'L', line, progress)) {
        DrainComm();
        DrainComm();
        if (line.Ok() && line.Send("G")) result = 0;
      }
    }
  }
  // A cancelled load leaves the monitor inside a pass, maybe inside a record. What the board
  // said about the half pass is thrown away, and "R" returns it to its monitor, whose answer
  // (its prompt) is then the console's to show.
  if (result != 0 && progress && progress->Cancelled() && line.Ok()) {
    DrainComm();
    line.Send("R");
  }
  if (progress) progress->End();
  Desktop().WaitCursor(false);
  return result;
}

}  // namespace marlix
