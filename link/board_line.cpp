#include "board_line.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "board_link.h"
#include "desktop_services.h"
#include "tty_device.h"

namespace marlix {
namespace {

// How a lost line is found again.
enum class TReopenWay {
  ByName,      // the configured name once more: an adapter without a by-id link, SIM, tcp:
  ByIdLink,    // only through the by-id link, which names the adapter by its serial number
  FollowLink,  // the configured symbolic link, once it no longer leads to the pty that went
  Never,       // a pseudo-terminal by its number: whatever has that number now is not ours
};

// A symbolic link as it was when the line was opened through it; made anew, it differs.
struct TLinkMark {
  bool Valid = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  timespec Changed{};
  std::string Target;
};

// The program's line, the one behind CommId: its status record and what is kept to find it
// again once it is lost.
struct TBoardLine {
  TLineStatus Status;
  std::function<void()> LostHandler;
  TReopenWay ReopenWay = TReopenWay::ByName;
  TLinkMark LinkMark;         // the configured symbolic link as the line was opened through it
  std::string RefusalShown;   // the refusal of a reopen last told on the status line
  TPortRequest Request;       // what OpenBoardPort was last asked to open
  std::string ByIdDir = kByIdDirectory;
};

TBoardLine& TheLine() {
  static TBoardLine board;
  return board;
}

int16_t OpenConfigured(const std::string& name, std::string* detail) {
  if (name.empty()) return kIeNOpen;
  return OpenComm(name, kInQueueSize, kOutQueueSize, detail);
}

// True for the names that OpenComm opens as a tty path.
bool IsDevicePath(const std::string& name) {
  return !name.empty() && name != "SIM" && !name.starts_with("tcp:");
}

TLinkMark MarkOf(const std::string& path) {
  TLinkMark mark;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return mark;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return mark;
  mark.Valid = true;
  mark.Device = st.st_dev;
  mark.Inode = st.st_ino;
  mark.Changed = st.st_ctim;
  mark.Target = target.string();
  return mark;
}

bool SameMark(const TLinkMark& a, const TLinkMark& b) {
  return a.Valid && b.Valid && a.Device == b.Device && a.Inode == b.Inode &&
         a.Changed.tv_sec == b.Changed.tv_sec && a.Changed.tv_nsec == b.Changed.tv_nsec &&
         a.Target == b.Target;
}

std::string WaitingText() {
  return TheLine().Status.Waiting ? LostLineText() : LostLineText() + ", waiting for it to return";
}

// Tells a refusal of the reopen once, and that the line is looked for again once it is gone.
void ShowRefusal(const std::string& refusal) {
  std::string& refusalShown = TheLine().RefusalShown;
  if (refusal == refusalShown) return;
  refusalShown = refusal;
  Desktop().ShowStatus(refusal.empty() ? WaitingText() : WaitingText() + "; " + refusal);
}

// The end of an attempt to reopen a lost line: the device it opened (an id), or why not.
bool AdoptReopened(int16_t id, const std::string& detail, const TLinkMark& mark) {
  TLineStatus& line = TheLine().Status;
  TLinkMark& linkMark = TheLine().LinkMark;
  if (id < 0) {
    ShowRefusal(id == kIeTerminal ? CommErrorText(id) + ": " + detail : std::string());
    return false;
  }
  TCommSettings settings = line.Settings;
  settings.Id = id;
  if (SetCommState(settings) < 0) {
    CloseComm(id);
    return false;
  }
  CommId = id;
  line.State = TLineState::Open;
  line.Reason.clear();
  line.Retrying = false;
  if (mark.Valid) linkMark = mark;
  Desktop().ShowStatus("Connected: " + line.Port + " " + CommSettingsText(settings));
  return true;
}

}  // namespace

const TLineStatus& BoardLine() { return TheLine().Status; }

void NoteBoardLineConfigured(const std::string& port) {
  NoteBoardLineClosed();
  TheLine().Status.Port = port;
}

void NoteBoardLineRequested(const TPortRequest& request, const std::string& byIdDir) {
  NoteBoardLineConfigured(request.CommPort);
  TheLine().Request = request;
  TheLine().ByIdDir = byIdDir;
}

const TPortRequest& BoardLineRequest() { return TheLine().Request; }
const std::string& BoardLineByIdDir() { return TheLine().ByIdDir; }

void NoteBoardLineWaiting(const std::string& reason) {
  TLineStatus& line = TheLine().Status;
  const bool told = line.State == TLineState::Lost && line.Waiting && line.Reason == reason;
  line.State = TLineState::Lost;
  line.Waiting = true;
  line.Retrying = true;
  line.Reason = reason;
  TheLine().ReopenWay = TReopenWay::ByName;
  TheLine().RefusalShown.clear();
  if (!told) Desktop().ShowStatus(LostLineText());
}

void NoteBoardLineOpen(const TCommSettings& settings, const std::string& byIdDir) {
  TLineStatus& line = TheLine().Status;
  TLinkMark& linkMark = TheLine().LinkMark;
  TReopenWay& reopenWay = TheLine().ReopenWay;
  const std::string& port = line.Port;
  line.State = TLineState::Open;
  line.Settings = settings;
  line.Reason.clear();
  line.Retrying = false;
  line.Waiting = false;
  // Where a device was reached under its plain name, the by-id link tells it again when it
  // comes back under another one (ttyUSB0 unplugged returns as ttyUSB1).
  const std::string path = CommDevicePath(port);
  line.ByIdLink = path.starts_with("/dev/") && !path.starts_with("/dev/serial/by-id/") &&
                          !path.starts_with(byIdDir + "/")
                      ? FindByIdLink(path, byIdDir)
                      : std::string();
  linkMark = IsDevicePath(port) ? MarkOf(path) : TLinkMark{};
  if (!IsDevicePath(port))
    reopenWay = TReopenWay::ByName;
  else if (linkMark.Valid)
    reopenWay = TReopenWay::FollowLink;
  else if (!line.ByIdLink.empty())
    reopenWay = TReopenWay::ByIdLink;
  else if (PathIsPtySlave(path))
    reopenWay = TReopenWay::Never;
  else
    reopenWay = TReopenWay::ByName;
}

void NoteBoardLineClosed() {
  TLineStatus& line = TheLine().Status;
  line.State = TLineState::Closed;
  line.Reason.clear();
  line.Retrying = false;
  line.Waiting = false;
}

void SetBoardLineLostHandler(std::function<void()> handler) { TheLine().LostHandler = std::move(handler); }

void LoseBoardLine(const std::string& reason) {
  TLineStatus& line = TheLine().Status;
  if (line.State != TLineState::Open) return;
  line.State = TLineState::Lost;
  line.Reason = reason;
  line.Retrying = TheLine().ReopenWay != TReopenWay::Never;
  ++line.Losses;
  TheLine().RefusalShown.clear();
  if (TheLine().LostHandler) TheLine().LostHandler();
  CloseComm(CommId);
  CommId = -1;
  if (line.Retrying)
    Desktop().ShowStatus(WaitingText());
  else
    Desktop().ShowStatus(LostLineText() +
                         ", not reopened: a pseudo-terminal that has gone never returns under its number");
}

bool CheckBoardLine() {
  if (TheLine().Status.State != TLineState::Open) return false;
  if (CommHungUp(CommId)) {
    LoseBoardLine("the line hung up");
    return false;
  }
  return true;
}

bool ReopenBoardLine() {
  TLineStatus& line = TheLine().Status;
  TLinkMark& linkMark = TheLine().LinkMark;
  if (line.State != TLineState::Lost) return line.State == TLineState::Open;
  if (!line.Retrying) return false;
  if (line.Waiting) return RetryBoardPort();
  int16_t id = kIeNOpen;
  std::string detail;
  TLinkMark mark;
  switch (TheLine().ReopenWay) {
    case TReopenWay::ByName:
      id = OpenConfigured(line.Port, &detail);
      break;
    case TReopenWay::ByIdLink:
      id = OpenConfigured(line.ByIdLink, &detail);
      break;
    case TReopenWay::FollowLink:
      // The link that the line was opened through, still leading to a pty, leads to the pty
      // that went away: its number may now be another program's terminal.
      mark = MarkOf(CommDevicePath(line.Port));
      if (SameMark(mark, linkMark) && PathIsPtySlave(CommDevicePath(line.Port))) break;
      id = OpenConfigured(line.Port, &detail);
      if (id < 0 && id != kIeTerminal && !line.ByIdLink.empty()) id = OpenConfigured(line.ByIdLink, &detail);
      break;
    case TReopenWay::Never:
      return false;
  }
  return AdoptReopened(id, detail, mark);
}

bool ReopenedBoardLine(int16_t id, const std::string& detail) {
  const TLineStatus& line = TheLine().Status;
  if (line.State != TLineState::Lost || !line.Retrying || line.Waiting) {
    if (id >= 0) CloseComm(id);
    return line.State == TLineState::Open;
  }
  return AdoptReopened(id, detail, TLinkMark{});
}

std::string LostLineText() {
  const TLineStatus& line = TheLine().Status;
  if (line.State != TLineState::Lost) return {};
  if (line.Waiting) return "Waiting for " + line.Port + " (" + line.Reason + ")";
  return "Connection lost: " + line.Port + " (" + line.Reason + ")";
}

std::string FindByIdLink(const std::string& path, const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path device = fs::canonical(path, error);
  if (error) return {};
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (fs::canonical(it->path(), ignored) == device && !ignored) return it->path().string();
  }
  return {};
}

}  // namespace marlix
