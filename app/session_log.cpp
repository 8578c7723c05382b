/*
 * Appends a session to a file in one of two forms. The raw form takes the bytes of Arrived
 * unchanged; the text form takes Received and Typed as stamped lines, and sums up what Traffic
 * counts in one bracketed line per run. Both end in Write, and a failure there goes to Fail, which
 * closes the file and keeps the reason for TakeFailure. From then on the feeding methods do
 * nothing until Open succeeds again.
 */
#include "session_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "console_display.h"
#include "user_file.h"

namespace marlix {
namespace {

// Encodes one UTF-16 unit as a whole character, without joining surrogate pairs: 0xE9 becomes C3
// A9, and 0x2500 becomes E2 94 80.
void AppendUtf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

TSessionLog::TSessionLog(Clock clock) : clock_(std::move(clock)) {}

TSessionLog::~TSessionLog() { Close(); }

// The log that was open is closed first, so a failed Open leaves none open.
TSessionLog::TOpened TSessionLog::Open(const std::string& path, TLogForm form) {
  Close();
  TOpened opened;
  // A FIFO, a device or a socket in the name's place is refused at once by what it is; the
  // open of a FIFO would otherwise wait until another program reads it.
  TUserFile file = OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (!file.Ok()) {
    const bool directory = file.NotRegular && std::strcmp(file.NotRegular, FileKindText(S_IFDIR)) == 0;
    opened.Reason = directory ? std::strerror(EISDIR) : file.Reason();
    return opened;
  }
  struct stat st {};
  if (::fstat(file.Fd.Get(), &st) != 0) {
    opened.Reason = std::strerror(errno);
    return opened;
  }
  // From here Close and Fail are what closes the descriptor. The state below starts afresh, as a
  // run of traffic or an open line of the last file must not leak into this one.
  fd_ = file.Fd.Release();
  path_ = path;
  form_ = form;
  failure_.clear();
  trafficReader_.clear();
  trafficBytes_ = 0;
  inLine_ = false;
  lineSide_ = Side::None;
  afterCr_ = false;
  opened.Ok = true;
  opened.Appended = st.st_size > 0;
  return opened;
}

bool TSessionLog::CheckFile() {
  if (fd_ < 0) return false;
  struct stat st {};
  // Finds a removed file even while nothing is being written. If fstat itself fails, the log is
  // left open.
  if (::fstat(fd_, &st) == 0 && st.st_nlink == 0) Fail(ENOENT);
  return fd_ >= 0;
}

void TSessionLog::Close() {
  if (fd_ < 0) return;
  EndTraffic();
  // A text line left open is ended, so that whatever is appended later starts a line of its own.
  if (form_ == TLogForm::Text && inLine_) {
    inLine_ = false;
    Write("\n");
  }
  // Tested again because the writes above may have failed, and Fail has then closed the descriptor
  // already.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string TSessionLog::TakeFailure() {
  std::string failure;
  failure.swap(failure_);
  return failure;
}

void TSessionLog::Arrived(std::span<const uint8_t> bytes) {
  if (fd_ < 0 || form_ != TLogForm::Raw || bytes.empty()) return;
  Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TSessionLog::Received(std::string_view bytes) {
  if (fd_ < 0 || form_ != TLogForm::Text || bytes.empty()) return;
  // The pending traffic is written first, so that its line stands before the text that came after
  // it.
  EndTraffic();
  AddText(bytes, Side::Received);
}

void TSessionLog::Typed(uint8_t code) {
  if (fd_ < 0 || form_ != TLogForm::Text) return;
  EndTraffic();
  const char byte = static_cast<char>(code);
  AddText(std::string_view(&byte, 1), Side::Typed);
}

void TSessionLog::Traffic(std::string_view reader, size_t count) {
  if (fd_ < 0 || form_ != TLogForm::Text || count == 0) return;
  // Only a change of reader ends the run here: 100 and 28 bytes for A, then 5 for B, write "[A,
  // 128 bytes]" and start counting for B. The stamp is the time of the run's first bytes.
  if (trafficBytes_ > 0 && trafficReader_ != reader) EndTraffic();
  if (trafficBytes_ == 0) {
    trafficReader_ = reader;
    trafficSince_ = clock_();
  }
  trafficBytes_ += count;
}

void TSessionLog::MarkTraffic(std::string_view reader, std::string_view what) {
  if (fd_ < 0 || form_ != TLogForm::Text || trafficBytes_ == 0 || trafficReader_ != reader) return;
  EndTraffic(what);
}

void TSessionLog::EndTraffic(std::string_view what) {
  if (trafficBytes_ == 0) return;
  // Zeroed before the write, so that a failure sink which calls back into the log finds no run
  // left to end.
  const uint64_t bytes = std::exchange(trafficBytes_, 0);
  out_.clear();
  // A line of the console's that is open ends here; its rest starts a line of its own.
  if (inLine_) out_ += '\n';
  inLine_ = false;
  out_ += Stamp(trafficSince_);
  out_ += " [";
  out_ += what.empty() ? std::string_view(trafficReader_) : what;
  out_ += ", " + std::to_string(bytes) + (bytes == 1 ? " byte]\n" : " bytes]\n");
  Write(out_);
}

void TSessionLog::AddText(std::string_view bytes, Side side) {
  out_.clear();
  std::string stamp;  // one clock reading serves every line this call starts
  auto startLine = [&] {
    if (stamp.empty()) stamp = Stamp(clock_());
    out_ += stamp;
    out_ += side == Side::Typed ? " > " : "   ";
    inLine_ = true;
    lineSide_ = side;
  };
  for (const char byte : bytes) {
    // CR LF counts as one line break. afterCr_ outlives the call, so the pair is recognised even
    // when CR ends one call and LF begins the next.
    if (byte == '\n' && afterCr_) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = byte == '\r';
    // A line holds one side only: typing in the middle of a received line breaks it and starts a
    // line marked " > ".
    if (inLine_ && lineSide_ != side) {
      out_ += '\n';
      inLine_ = false;
    }
    // Comes before the test for a line break, so an empty line gets a stamp too.
    if (!inLine_) startLine();
    if (byte == '\r' || byte == '\n') {
      out_ += '\n';
      inLine_ = false;
      continue;
    }
    for (const char16_t c : DisplayText(std::string_view(&byte, 1))) AppendUtf8(out_, c);
  }
  Write(out_);
}

void TSessionLog::Write(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no errno, so it is reported as a full disk; otherwise the
      // loop would spin.
      Fail(n < 0 ? errno : ENOSPC);
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // A file removed while it is open takes every write and keeps none of it.
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0) Fail(ENOENT);
}

void TSessionLog::Fail(int error) {
  failure_ = path_ + ": " + (error == ENOENT ? std::string("the file was removed") : std::strerror(error));
  ::close(fd_);
  fd_ = -1;
  inLine_ = false;
  // Called last, when the log is already closed and the reason stored, so the sink can call
  // TakeFailure or Open.
  if (failureSink_) failureSink_();
}

std::string TSessionLog::Stamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;
  // The sign is printed apart from the digits: an offset of -12600 seconds is -210 minutes and
  // gives "-03:30", and -30 minutes keeps its minus as "-00:30".
  const long magnitude = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(ms), offset < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace marlix
