#include "board_line.h"

#include <algorithm>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "board_link.h"
#include "comm_opening.h"
#include "ini_table.h"

namespace marlix {
namespace {

// A port that is not there yet, or that another program holds now, may come: an adapter
// plugged in, a board's link made, a terminal program quitting. A pseudo-terminal named by its
// own number is not waited for, since that number goes to whatever terminal is opened next,
// nor is a relative name, which a missing configuration ("BadValue") gives.
bool WaitsFor(const std::string& name, int code) {
  if (code != kCommInUse && code != kCommCannotOpen) return false;
  const std::string path = CommDevicePath(name);
  if (name == "SIM" || CommOpenMayWait(name) || !path.starts_with("/") || path.starts_with("/dev/pts/"))
    return false;
  if (code == kCommInUse) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The reason a port waited for is not open yet, for the status line.
std::string WaitReason(const std::string& name, int code, const std::string& detail) {
  if (code == kCommInUse || WaitsFor(name, code)) return CommErrorText(code);
  return detail.empty() ? CommErrorText(code) : CommErrorText(code) + ": " + detail;
}

}  // namespace

std::string PortMissingText(const TIniTable& table) {
  return "Not connected: CommPort is missing" +
         (table.FileName().empty() ? std::string() : " from " + table.FileName());
}

TBoardLine::TBoardLine(TickClock& clock) : clock_(clock) {}

TBoardLine::~TBoardLine() {
  // The handlers belong to whoever set them, which may be going too.
  lostHandler_ = nullptr;
  tap_ = nullptr;
  CloseDevice();
}

void TBoardLine::Say(const std::string& text) {
  statusText_ = text;
  Desktop().ShowStatus(text);
}

// What the configuration held that its table could not, told behind whatever the line says.
void TBoardLine::SayWithNotices(const TPortRequest& request, const std::string& text) {
  Say(request.Notices.empty() ? text : text + ", " + request.Notices);
}

// The settings of the request applied to the port just opened into CommId, and the status line
// told; the message box only when tell is set. What the port refused, or empty.
std::string TBoardLine::SetUpOpenedPort(const TPortRequest& request, WindowHandle owner, bool tell) {
  const std::string portName = status_.Port;
  std::string detail;
  TCommSettings settings;
  devices_.GetCommState(CommId, settings);
  static_cast<TLineSettings&>(settings) = request.Settings;
  settings.fNull = true;
  int result = 0;
  if (!request.Refused.empty()) {
    result = kCommBadBaudRate;
    detail = request.Refused;
  } else {
    result = devices_.SetCommState(settings, &detail);
  }

  if (result < 0) {
    // The port is open with the settings it had: the line is used and watched as it is, and
    // found again with those settings when it is lost.
    TCommSettings kept;
    devices_.GetCommState(CommId, kept);
    kept.fNull = true;
    devices_.SetCommState(kept);
    devices_.GetCommState(CommId, kept);
    const std::string refused = detail.empty() ? CommErrorText(result) + " " + CommSettingsText(settings) : detail;
    SayWithNotices(request, "Connected: " + portName + " " + CommSettingsText(kept) + ", the settings it had (refused: " +
                                refused + ")");
    if (tell) Desktop().MessageBox(owner, kPortSetUpErrorText, "Comm Error", kMbIconStop);
    NoteOpen(kept, byIdDir_);
    ApplyOutputs();
    return refused;
  }
  SayWithNotices(request, "Connected: " + portName + " " + CommSettingsText(settings));
  NoteOpen(settings, byIdDir_);
  ApplyOutputs();
  return {};
}

TPortOpened TBoardLine::OpenBoardPort(const TIniTable& table, WindowHandle owner, const std::string& byIdDir) {
  const TPortRequest request = PortRequestOf(table);
  if (request.CommPort == kBadValue) {
    // No port is named: nothing is opened, least of all a file called BadValue.
    CloseDevice();
    NoteConfigured("");
    CommId = kCommCannotOpen;
    const std::string missing = PortMissingText(table);
    SayWithNotices(request, missing);
    Desktop().MessageBox(owner, kPortSetUpErrorText, "Comm Error", kMbIconStop);
    return TPortOpened{false, missing.substr(missing.find("CommPort"))};
  }
  return OpenBoardPort(request, owner, byIdDir);
}

TPortOpened TBoardLine::OpenBoardPort(const TPortRequest& request, WindowHandle owner, const std::string& byIdDir) {
  BeginBoardPort(request, byIdDir);
  std::string detail;
  const int16_t id = devices_.OpenComm(status_.Port, kInQueueSize, kOutQueueSize, &detail);
  return OpenedBoardPort(id, detail, owner);
}

void TBoardLine::BeginBoardPort(const TPortRequest& request, const std::string& byIdDir) {
  CloseDevice();
  CommId = -1;
  NoteConfigured(request.CommPort);
  request_ = request;
  byIdDir_ = byIdDir;
}

TPortOpened TBoardLine::OpenedBoardPort(int16_t id, const std::string& detail, WindowHandle owner) {
  const std::string portName = status_.Port;
  CloseDevice();
  CommId = id;
  // Refused settings are told in the box; the line is open all the same.
  if (CommId >= 0) {
    const std::string refused = SetUpOpenedPort(request_, owner, true);
    return TPortOpened{true, refused.empty() ? std::string() : portName + ": " + refused};
  }
  std::string reason;
  if (WaitsFor(portName, CommId)) {
    reason = WaitReason(portName, CommId, detail);
    NoteWaiting(reason);
  } else {
    reason = CommErrorText(CommId);
    if (!detail.empty()) reason += ": " + detail;
    SayWithNotices(request_, "Not connected: " + portName + " (" + reason + ")");
  }
  Desktop().MessageBox(owner, kPortSetUpErrorText, "Comm Error", kMbIconStop);
  return TPortOpened{false, portName + ": " + reason};
}

bool TBoardLine::RetryBoardPort() {
  if (status_.State != TLineState::Lost || !status_.Waiting) return status_.State == TLineState::Open;
  std::string detail;
  const int16_t id = devices_.OpenComm(status_.Port, kInQueueSize, kOutQueueSize, &detail);
  if (id < 0) {
    NoteWaiting(WaitReason(status_.Port, id, detail));
    return false;
  }
  CommId = id;
  SetUpOpenedPort(request_, nullptr, false);
  return true;
}

void TBoardLine::CloseBoardPort() {
  NoteClosed();
  CloseDevice();
  CommId = -1;
}

bool TBoardLine::Disconnect() {
  if (status_.Port.empty() || status_.Port == kBadValue) return false;
  // Opened again with what is in force now, not with what was once asked for and refused.
  const TPortRequest current = CurrentRequest();
  if (status_.State == TLineState::Open || (status_.State == TLineState::Lost && !status_.Waiting)) {
    request_.Settings = current.Settings;
    request_.Refused.clear();
  }
  CloseDevice();
  CommId = -1;
  NoteClosed();
  status_.Disconnected = true;
  ++status_.Disconnects;
  Say("Disconnected: " + status_.Port);
  return true;
}

TPortOpened TBoardLine::Reconnect(WindowHandle owner) { return OpenBoardPort(TPortRequest(request_), owner, byIdDir_); }

std::string TBoardLine::ModemMissing() const {
  if (CommId < 0) return "not connected";
  return devices_.CommModemMissing(CommId);
}

int TBoardLine::ModemLines() {
  if (CommId < 0) return -1;
  const int lines = devices_.GetCommModem(CommId);
  return lines < 0 ? -1 : lines;
}

bool TBoardLine::SetOutput(uint8_t line, bool on) {
  if (CommId < 0 || devices_.SetCommModem(CommId, line, on ? line : 0) != 0) return false;
  outputsSet_ |= line;
  outputsOn_ = static_cast<uint8_t>(on ? outputsOn_ | line : outputsOn_ & ~line);
  return true;
}

bool TBoardLine::SetDtr(bool on) { return SetOutput(kModemDtr, on); }

bool TBoardLine::SetRts(bool on) { return SetOutput(kModemRts, on); }

bool TBoardLine::SendBreak(int ms) { return CommId >= 0 && devices_.SendCommBreak(CommId, ms) == 0; }

TBreakBegun TBoardLine::BeginBreak() {
  if (CommId < 0) return TBreakBegun::Refused;
  if (breakOn_) return TBreakBegun::On;
  if (devices_.SetCommBreak(CommId, true) == 0) {
    breakOn_ = true;
    return TBreakBegun::On;
  }
  // A device that cannot leave the break to its caller holds it itself, blocking that long.
  return SendBreak() ? TBreakBegun::Sent : TBreakBegun::Refused;
}

bool TBoardLine::EndBreak() {
  if (!breakOn_) return false;
  breakOn_ = false;
  return devices_.SetCommBreak(CommId, false) == 0;
}

void TBoardLine::CloseDevice() {
  // A device is never let go in the break state: the board would see the line held down.
  EndBreak();
  devices_.CloseComm(CommId);
}

// The outputs the user set, set again on the device just opened; a device without modem lines
// is left as it is.
void TBoardLine::ApplyOutputs() {
  if (outputsSet_ != 0 && CommId >= 0 && devices_.CommModemMissing(CommId).empty())
    devices_.SetCommModem(CommId, outputsSet_, outputsOn_);
}

void TBoardLine::NotConfigured(const std::string& text) {
  CloseDevice();
  NoteConfigured("");
  CommId = -1;
  Say(text);
}

int16_t TBoardLine::Attach(std::unique_ptr<CommDevice> device) {
  CloseDevice();
  CommId = devices_.AttachCommDevice(std::move(device));
  return CommId;
}

TPortRequest TBoardLine::CurrentRequest() const {
  TPortRequest current = request_;
  current.CommPort = status_.Port == kBadValue ? std::string() : status_.Port;
  if (status_.State == TLineState::Open) {
    TCommSettings now = status_.Settings;
    devices_.GetCommState(CommId, now);
    current.Settings = now;
  } else if (status_.State == TLineState::Lost && !status_.Waiting) {
    current.Settings = status_.Settings;
  }
  return current;
}

bool TBoardLine::IsOpen() const { return CommId >= 0; }

int16_t TBoardLine::Id() const { return CommId; }

bool TBoardLine::CurrentSettings(TCommSettings& settings) const { return devices_.GetCommState(CommId, settings) == 0; }

int TBoardLine::ReadyFd() const { return devices_.CommReadyFd(CommId); }

TLineRead TBoardLine::Read(const CommReadTee& tee) {
  TLineRead result;
  if (CommId < 0) return result;
  const std::span<uint8_t> buffer = std::span(RxBuffer).first(kRxReadMax);
  if (tap_ || hearing_) {
    result.Count = devices_.ReadComm(CommId, buffer, &result.Arrived, [this, &tee](std::span<const uint8_t> bytes) {
      if (tee) tee(bytes);
      if (hearing_ && heard_.size() < kHeardMax)
        heard_.append(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kHeardMax - heard_.size()));
      if (tap_) tap_(TLineTraffic{bytes, reader_, {}});
    });
  } else {
    result.Count = devices_.ReadComm(CommId, buffer, &result.Arrived, tee);
  }
  if (result.Count <= 0) {
    const int errors = devices_.GetCommError(CommId, nullptr);
    result.Errors = errors > 0 ? static_cast<uint16_t>(errors) : 0;
    return result;
  }
  const auto n = static_cast<size_t>(result.Count);
  // Ended as every reader of the buffer as text ends it; Bytes carries the n bytes by their
  // count.
  RxBuffer[n] = 0;
  result.Bytes = std::span<const uint8_t>(RxBuffer.data(), n);
  return result;
}

void TBoardLine::MarkTraffic(std::string_view what) {
  if (tap_) tap_(TLineTraffic{{}, reader_, what});
}

TLineRead TBoardLine::DrainComm() {
  const TLineRead read = Read();
  if (read.Count <= 0 && (read.Errors & kCeHangUp)) LoseBoardLine("the line hung up");
  return read;
}

int TBoardLine::Write(std::span<const uint8_t> bytes) { return devices_.WriteComm(CommId, bytes); }

int TBoardLine::Write(std::string_view text) { return devices_.WriteComm(CommId, text); }

int TBoardLine::WriteWait(std::string_view text, int stallMs) { return devices_.WriteCommWait(CommId, text, stallMs); }

int TBoardLine::Transmit() { return devices_.TransmitComm(CommId); }

bool TBoardLine::OutState(TCommOutState& state) const { return devices_.GetCommOutState(CommId, state) == 0; }

uint64_t TBoardLine::BytesRead() const { return devices_.CommBytesRead(CommId); }

uint32_t TBoardLine::InQueue() const { return devices_.CommInQueue(CommId); }

bool TBoardLine::SetOutHandler(std::function<void()> handler) {
  return devices_.SetCommOutHandler(CommId, std::move(handler)) == 0;
}

int TBoardLine::TakeErrors(TCommStatus* status) { return devices_.GetCommError(CommId, status); }

void TBoardLine::WaitTicks(int16_t n) { WaitTicksOn(clock_, n); }

int16_t TBoardLine::SelectBoardProgram(WindowHandle owner, char digit) {
  // Within an instrument the handshake is the instrument's traffic; on its own, its own.
  const bool own = reader_.empty();
  const TLineReader reader(*this, own ? std::string("handshake") : reader_);
  const int16_t result = Handshake(owner, digit);
  if (own) MarkTraffic("handshake");
  return result;
}

int16_t TBoardLine::Handshake(WindowHandle owner, char digit) {
  Write("R");
  WaitTicks(5);
  // A drain that read a byte other than NUL means that the monitor answered.
  const TLineRead answer = DrainComm();
  if (answer.Bytes.empty() || answer.Bytes.front() == 0) {
    Desktop().MessageBox(owner, kNotRespondingText, "Communications Error", kMbIconExclamation);
    return -1;
  }
  Write("P");
  WaitTicks(3);
  Write(std::string_view(&digit, 1));
  DrainComm();
  return 0;
}

}  // namespace marlix
