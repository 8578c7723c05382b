// The line that is lost and found again: an unplugged adapter, a board server that went away,
// a port that is not there yet.

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "board_line.h"
#include "board_link.h"
#include "comm_opening.h"
#include "tty_device.h"

namespace marlix {
namespace {

// True for the names that OpenComm opens as a tty path.
bool IsDevicePath(const std::string& name) {
  return !name.empty() && name != "SIM" && !CommOpenMayWait(name);
}

}  // namespace

TBoardLine::TLinkMark TBoardLine::MarkOf(const std::string& path) {
  TLinkMark mark;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return mark;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return mark;
  mark.Valid = true;
  mark.Device = st.st_dev;
  mark.Inode = st.st_ino;
  mark.ChangedSec = st.st_ctim.tv_sec;
  mark.ChangedNsec = st.st_ctim.tv_nsec;
  mark.Target = target.string();
  return mark;
}

int16_t TBoardLine::OpenConfigured(const std::string& name, std::string* detail) {
  if (name.empty()) return kCommCannotOpen;
  return devices_.OpenComm(name, kInQueueSize, kOutQueueSize, detail);
}

std::string TBoardLine::WaitingText() const {
  return status_.Waiting ? LostLineText() : LostLineText() + ", waiting for it to return";
}

// Tells a refusal of the reopen once, and that the line is looked for again once it is gone.
void TBoardLine::ShowRefusal(const std::string& refusal) {
  if (refusal == refusalShown_) return;
  refusalShown_ = refusal;
  Say(refusal.empty() ? WaitingText() : WaitingText() + "; " + refusal);
}

void TBoardLine::NoteConfigured(const std::string& port) {
  NoteClosed();
  // The outputs the user set belong to the port they were set on.
  if (port != status_.Port) outputsSet_ = outputsOn_ = 0;
  status_.Port = port;
}

void TBoardLine::NoteWaiting(const std::string& reason) {
  const bool told = status_.State == TLineState::Lost && status_.Waiting && status_.Reason == reason;
  status_.State = TLineState::Lost;
  status_.Waiting = true;
  status_.Retrying = true;
  status_.Reason = reason;
  reopenWay_ = TReopenWay::ByName;
  refusalShown_.clear();
  if (!told) Say(LostLineText());
}

void TBoardLine::NoteOpen(const TCommSettings& settings, const std::string& byIdDir) {
  const std::string& port = status_.Port;
  status_.State = TLineState::Open;
  status_.Settings = settings;
  status_.Reason.clear();
  status_.Retrying = false;
  status_.Waiting = false;
  // Where a device was reached under its plain name, the by-id link tells it again when it
  // comes back under another one (ttyUSB0 unplugged returns as ttyUSB1).
  const std::string path = CommDevicePath(port);
  status_.ByIdLink = path.starts_with("/dev/") && !path.starts_with("/dev/serial/by-id/") &&
                             !path.starts_with(byIdDir + "/")
                         ? FindByIdLink(path, byIdDir)
                         : std::string();
  linkMark_ = IsDevicePath(port) ? MarkOf(path) : TLinkMark{};
  if (!IsDevicePath(port))
    reopenWay_ = TReopenWay::ByName;
  else if (linkMark_.Valid)
    reopenWay_ = TReopenWay::FollowLink;
  else if (!status_.ByIdLink.empty())
    reopenWay_ = TReopenWay::ByIdLink;
  else if (PathIsPtySlave(path))
    reopenWay_ = TReopenWay::Never;
  else
    reopenWay_ = TReopenWay::ByName;
}

void TBoardLine::NoteClosed() {
  status_.State = TLineState::Closed;
  status_.Disconnected = false;
  status_.Reason.clear();
  status_.Retrying = false;
  status_.Waiting = false;
}

void TBoardLine::LoseBoardLine(const std::string& reason) {
  if (status_.State != TLineState::Open) return;
  status_.State = TLineState::Lost;
  status_.Reason = reason;
  status_.Retrying = reopenWay_ != TReopenWay::Never;
  ++status_.Losses;
  refusalShown_.clear();
  if (lostHandler_) lostHandler_();
  CloseDevice();
  CommId = -1;
  if (status_.Retrying)
    Say(WaitingText());
  else
    Say(LostLineText() + ", not reopened: a pseudo-terminal that has gone never returns under its number");
}

bool TBoardLine::CheckBoardLine() {
  if (status_.State != TLineState::Open) return false;
  if (devices_.CommHungUp(CommId)) {
    LoseBoardLine("the line hung up");
    return false;
  }
  return true;
}

bool TBoardLine::ReopenBoardLine() {
  if (status_.State != TLineState::Lost) return status_.State == TLineState::Open;
  if (!status_.Retrying) return false;
  if (status_.Waiting) return RetryBoardPort();
  int16_t id = kCommCannotOpen;
  std::string detail;
  TLinkMark mark;
  switch (reopenWay_) {
    case TReopenWay::ByName:
      id = OpenConfigured(status_.Port, &detail);
      break;
    case TReopenWay::ByIdLink:
      id = OpenConfigured(status_.ByIdLink, &detail);
      break;
    case TReopenWay::FollowLink:
      // The link that the line was opened through, still leading to a pty, leads to the pty
      // that went away: its number may now be another program's terminal.
      mark = MarkOf(CommDevicePath(status_.Port));
      if (mark.Valid && mark == linkMark_ && PathIsPtySlave(CommDevicePath(status_.Port))) break;
      id = OpenConfigured(status_.Port, &detail);
      if (id < 0 && id != kCommControllingTerminal && !status_.ByIdLink.empty()) id = OpenConfigured(status_.ByIdLink, &detail);
      break;
    case TReopenWay::Never:
      return false;
  }
  return AdoptReopened(id, detail, mark);
}

// The end of an attempt to reopen a lost line: the device it opened (an id), or why not.
bool TBoardLine::AdoptReopened(int16_t id, const std::string& detail, const TLinkMark& mark) {
  if (id < 0) {
    ShowRefusal(id == kCommControllingTerminal ? CommErrorText(id) + ": " + detail : std::string());
    return false;
  }
  TCommSettings settings = status_.Settings;
  settings.Id = id;
  if (devices_.SetCommState(settings) < 0) {
    devices_.CloseComm(id);
    return false;
  }
  CommId = id;
  status_.State = TLineState::Open;
  status_.Reason.clear();
  status_.Retrying = false;
  if (mark.Valid) linkMark_ = mark;
  ApplyOutputs();
  Say("Connected: " + status_.Port + " " + CommSettingsText(settings));
  return true;
}

bool TBoardLine::ReopenedBoardLine(int16_t id, const std::string& detail) {
  if (status_.State != TLineState::Lost || !status_.Retrying || status_.Waiting) {
    if (id >= 0) devices_.CloseComm(id);
    return status_.State == TLineState::Open;
  }
  return AdoptReopened(id, detail, TLinkMark{});
}

std::string TBoardLine::LostLineText() const {
  if (status_.State != TLineState::Lost) return {};
  if (status_.Waiting) return "Waiting for " + status_.Port + " (" + status_.Reason + ")";
  return "Connection lost: " + status_.Port + " (" + status_.Reason + ")";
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
