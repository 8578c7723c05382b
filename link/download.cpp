#include "download.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "board_line.h"
#include "board_link.h"
#include "comm.h"
#include "object_file.h"

namespace marlix {

namespace {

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
  LineGuard(WindowHandle owner, TBoardLine& line) : owner_(owner), line_(line), losses_(line.Status().Losses) {
    TCommSettings unused;
    open_ = line.CurrentSettings(unused);
  }

  /** Writes the bytes and waits until the line has taken them (a record must be out before
      the wait that paces it starts); false, after telling the user, when the line is gone. */
  bool Send(std::string_view bytes) {
    if (told_) return false;
    if (line_.WriteWait(bytes) < 0 && open_) {
      if (line_.Status().Losses != losses_) return Fail(Reason());
      // A device that stopped taking bytes ends the download; only a hang-up loses the line.
      const int errors = line_.TakeErrors();
      if (errors >= 0 && !(errors & kCeHangUp)) return Fail("a write to the board failed", false);
      line_.LoseBoardLine("the line hung up");
      return Fail("the line hung up");
    }
    return Ok();
  }

  /** Waits between the download's steps on the clock the progress gives, else the line's. */
  void Wait(DownloadProgress* progress, int16_t ticks) {
    TickClock* clock = progress ? progress->Clock() : nullptr;
    WaitTicksOn(clock ? *clock : line_.Clock(), ticks);
  }

  /** False, after telling the user, once the line has been lost. */
  bool Ok() {
    if (told_) return false;
    if (line_.Status().Losses == losses_) return true;
    return Fail(Reason());
  }

 private:
  std::string Reason() const {
    return line_.Status().Reason.empty() ? std::string("the line hung up") : line_.Status().Reason;
  }

  // lost: the line has gone; otherwise it is still open but stopped taking bytes.
  bool Fail(const std::string& reason, bool lost = true) {
    told_ = true;
    const std::string& name = line_.Status().Port;
    const std::string port = name.empty() ? std::string("the board") : name;
    const std::string what = lost ? "Connection lost: " : "The line stopped taking bytes: ";
    Desktop().MessageBox(owner_, what + port + " (" + reason + ").\n\rThe download has stopped.",
                         "Communications Error", kMbIconExclamation);
    return false;
  }

  WindowHandle owner_;
  TBoardLine& line_;
  uint32_t losses_;
  bool open_ = false;
  bool told_ = false;
};

// Sends one pass of the records, which the reading has held to kMaxRecords; false when the line
// or the user stopped it.
bool SendPass(const ObjFile& obj, char pass, TRecordLine& recordLine, LineGuard& line, DownloadProgress* progress) {
  const char passCommand[2] = {pass, '\0'};
  if (!line.Send(passCommand)) return false;
  line.Wait(progress, 1);
  if (!line.Ok()) return false;
  if (progress) progress->Pass(pass);

  int32_t recordCount = 0;
  for (const ObjRecord& record : obj.records) {
    ++recordCount;

    const uint16_t words = record.count / 2;
    const uint16_t wordAddress = record.address / 2;
    recordLine.Start();
    recordLine.AppendHexByte(words);
    uint16_t sum = words;
    recordLine.AppendHexByte(wordAddress >> 8);
    recordLine.AppendHexByte(wordAddress & 0xFF);
    sum = static_cast<uint16_t>(sum + (wordAddress >> 8) + (wordAddress & 0xFF));
    sum = static_cast<uint16_t>(sum + record.type);
    recordLine.AppendHexByte(record.type);
    for (uint16_t w = 0; w < words; ++w) {
      const uint8_t byte = record.data[2u * w + (pass == 'H' ? 0u : 1u)];
      recordLine.AppendHexByte(byte);
      sum = static_cast<uint16_t>(sum + byte);
    }
    recordLine.AppendHexByte(static_cast<uint16_t>(256 - (sum % 256)));
    recordLine.Append("\r\n");
    if (!line.Send(recordLine.Text())) return false;
    line.Wait(progress, 1);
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

// Shown for bytes of a board's answer in a message: printable ASCII as it is, the rest as \xNN,
// at most 40 of them.
std::string Shown(std::string_view bytes) {
  std::string shown;
  for (size_t i = 0; i < bytes.size() && i < 40; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  if (bytes.size() > 40) shown += "...";
  return shown;
}

// What was wrong with what the board sent back during a download, or empty. The monitor
// echoes each pass letter as it starts the pass and takes the records without a word: a board
// that did not echo a pass did not take it (it stopped reading, went quiet, or is no monitor).
std::string EchoFault(std::string_view heard) {
  const size_t h = heard.find('H');
  if (h == std::string_view::npos) {
    if (heard.empty()) return "it did not echo pass H and sent nothing";
    return "it did not echo pass H; all it sent was \"" + Shown(heard) + "\"";
  }
  const std::string_view afterH = heard.substr(h + 1);
  if (afterH.find('L') != std::string_view::npos) return {};
  if (afterH.empty()) return "it did not echo pass L and sent nothing after its echo of pass H";
  return "it did not echo pass L; after its echo of pass H it sent \"" + Shown(afterH) + "\"";
}

}  // namespace

int16_t TBoardLine::Taken(WindowHandle owner) {
  std::string fault;
  if (const int pending = devices_.WaitCommSent(CommId); pending > 0)
    fault = std::to_string(pending) + " bytes never left for the board (the line stopped taking them)";
  else
    fault = EchoFault(heard_);
  if (fault.empty()) return 0;
  const std::string& name = status_.Port;
  Desktop().MessageBox(owner,
                       "The board did not take the download: " + fault + ".\n\r" +
                           (name.empty() ? std::string("Check the board.") : "Check the board on " + name + "."),
                       "Communications Error", kMbIconExclamation);
  return kDownloadNotTaken;
}

bool CheckObjectFile(WindowHandle owner, std::FILE* file) { return !ReadChecked(owner, file).records.empty(); }

int16_t TBoardLine::DownloadObjectFile(WindowHandle owner, std::FILE* file, DownloadProgress* progress) {
  const TLineReader reader(*this, "download");
  heard_.clear();
  hearing_ = true;
  const int16_t result = Download(owner, file, progress);
  hearing_ = false;
  MarkTraffic("download");
  return result;
}

int16_t TBoardLine::Download(WindowHandle owner, std::FILE* file, DownloadProgress* progress) {
  // Read and check everything a download can use first, so that a malformed file, or one of
  // more records than a pass takes, never leaves the board half loaded.
  const ObjFile obj = ReadChecked(owner, file);
  if (obj.records.empty()) return -1;

  LineGuard line(owner, *this);
  if (!line.Send("R")) return -1;
  line.Wait(progress, 5);
  if (!line.Send("\r\n")) return -1;
  line.Wait(progress, 1);
  const TLineRead answer = DrainComm();
  if (!line.Ok()) return -1;
  // The device drops received NUL bytes: a first byte that is one means nothing came.
  if (answer.Bytes.empty() || answer.Bytes.front() == 0) {
    Desktop().MessageBox(owner, kNotRespondingText, "Communications Error",
                         kMbIconExclamation);
    return -1;
  }

  Desktop().WaitCursor(true);
  if (progress) progress->Begin(static_cast<int>(obj.records.size()));
  int16_t result = -1;
  if (line.Send("R")) {
    line.Wait(progress, 5);
    if (SendPass(obj, 'H', RecordLine, line, progress)) {
      std::rewind(file);
      line.Wait(progress, 2);
      if (SendPass(obj, 'L', RecordLine, line, progress)) {
        DrainComm();
        DrainComm();
        if (line.Ok() && line.Send("G")) result = Taken(owner);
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
