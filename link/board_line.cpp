#include "board_line.h"

#include <filesystem>
#include <system_error>

#include "board_link.h"
#include "desktop_services.h"

namespace marlix {
namespace {

TLineStatus line;
std::function<void()> lostHandler;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

int16_t OpenConfigured(const std::string& name) {
  if (name.empty()) return kIeNOpen;
  return OpenComm(name, kInQueueSize, kOutQueueSize);
}

}  // namespace

const TLineStatus& BoardLine() { return line; }

void NoteBoardLineOpen(const std::string& port, const TCommSettings& settings) {
  line.State = TLineState::Open;
  line.Port = port;
  line.Settings = settings;
  line.Reason.clear();
  // Where a device was reached under its plain name, the by-id link tells it again when it
  // comes back under another one (ttyUSB0 unplugged returns as ttyUSB1).
  const std::string path = CommDevicePath(port);
  line.ByIdLink = StartsWith(path, "/dev/") && !StartsWith(path, "/dev/serial/by-id/")
                      ? FindByIdLink(path)
                      : std::string();
}

void NoteBoardLineClosed() {
  line.State = TLineState::Closed;
  line.Reason.clear();
}

void SetBoardLineLostHandler(std::function<void()> handler) { lostHandler = std::move(handler); }

void LoseBoardLine(const std::string& reason) {
  if (line.State != TLineState::Open) return;
  line.State = TLineState::Lost;
  line.Reason = reason;
  ++line.Losses;
  if (lostHandler) lostHandler();
  CloseComm(CommId);
  CommId = -1;
  Desktop().ShowStatus("Connection lost: " + line.Port + " (" + reason + "), waiting for it to return");
}

bool CheckBoardLine() {
  if (line.State != TLineState::Open) return false;
  if (CommHungUp(CommId)) {
    LoseBoardLine("the line hung up");
    return false;
  }
  return true;
}

bool ReopenBoardLine() {
  if (line.State != TLineState::Lost) return line.State == TLineState::Open;
  int16_t id = OpenConfigured(line.Port);
  if (id < 0 && !line.ByIdLink.empty()) id = OpenConfigured(line.ByIdLink);
  if (id < 0) return false;
  TCommSettings settings = line.Settings;
  settings.Id = id;
  if (SetCommState(settings) < 0) {
    CloseComm(id);
    return false;
  }
  CommId = id;
  line.State = TLineState::Open;
  line.Reason.clear();
  Desktop().ShowStatus("Connected: " + line.Port + " " + CommSettingsText(settings));
  return true;
}

std::string LostLineText() {
  if (line.State != TLineState::Lost) return {};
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
