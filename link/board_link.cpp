#include "board_link.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <string>

#include "board_line.h"
#include "comm.h"
#include "ini_table.h"
#include "line_defaults.h"
#include "tick_clock.h"

namespace marlix {

int16_t CommId = -1;
std::array<uint8_t, 4096> RxBuffer{};

long ConfigNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    const int digit = *text - '0';
    if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

std::string PortMissingText(const TIniTable& table) {
  return "Not connected: CommPort is missing" +
         (table.FileName().empty() ? std::string() : " from " + table.FileName());
}

TPortRequest PortRequestOf(const TIniTable& table) {
  return TPortRequest{table.Lookup("CommPort"), table.Lookup("BaudRate"), table.Lookup("BitsPerWord"),
                      table.Lookup("Parity"), table.Lookup("NumberStopBits"), table.NoticesText()};
}

TPortRequest PortRequestOf(const TLineDefaults& values) {
  return TPortRequest{values.CommPort, std::to_string(values.BaudRate), std::to_string(values.BitsPerWord),
                      std::to_string(values.Parity), std::to_string(values.NumberStopBits)};
}

namespace {

// A port that is not there yet, or that another program holds now, may come: an adapter
// plugged in, a board's link made, a terminal program quitting. A pseudo-terminal named by its
// own number is not waited for, since that number goes to whatever terminal is opened next,
// nor is a relative name, which a missing configuration ("BadValue") gives.
bool WaitsFor(const std::string& name, int code) {
  if (code != kIeOpen && code != kIeNOpen) return false;
  const std::string path = CommDevicePath(name);
  if (name == "SIM" || name.starts_with("tcp:") || !path.starts_with("/") || path.starts_with("/dev/pts/"))
    return false;
  if (code == kIeOpen) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The reason a port waited for is not open yet, for the status line.
std::string WaitReason(const std::string& name, int code, const std::string& detail) {
  if (code == kIeOpen || WaitsFor(name, code)) return CommErrorText(code);
  return detail.empty() ? CommErrorText(code) : CommErrorText(code) + ": " + detail;
}

// What the configuration held that its table could not, told behind whatever the line says.
void ShowPortStatus(const TPortRequest& request, const std::string& text) {
  Desktop().ShowStatus(request.Notices.empty() ? text : text + ", " + request.Notices);
}

// The settings of the request applied to the port just opened into CommId, and the status line
// told; the message box only when tell is set. What the port refused, or empty.
std::string SetUpOpenedPort(const TPortRequest& request, WindowHandle owner, const std::string& byIdDir, bool tell) {
  const std::string& portName = BoardLine().Port;
  std::string detail;
  TCommSettings settings;
  GetCommState(CommId, settings);
  // The baud rate is the whole number: today's rates (115200, 921600) do not fit in the
  // 16 bits that older serial drivers had for it. A missing or zero value asks for 0, which
  // the device refuses; a value out of range is refused here, by what it is.
  const char* baudText = request.BaudRate.c_str();
  const long baud = ConfigNumber(baudText);
  settings.BaudRate = baud > 0 && baud <= 0xFFFFFFFFL ? static_cast<uint32_t>(baud) : 0;
  settings.ByteSize = static_cast<uint8_t>(ConfigNumber(request.BitsPerWord.c_str()));
  settings.Parity = static_cast<uint8_t>(ConfigNumber(request.Parity.c_str()));
  settings.StopBits = static_cast<uint8_t>(ConfigNumber(request.NumberStopBits.c_str()));
  settings.fNull = true;
  int result = 0;
  if (baud < 0) {
    result = kIeBaudRate;
    detail = std::string("BaudRate=") + baudText + " is negative";
  } else if (baud > 0xFFFFFFFFL) {
    result = kIeBaudRate;
    detail = std::string("BaudRate=") + baudText + " is too large (at most 4294967295)";
  } else {
    result = SetCommState(settings, &detail);
  }

  if (result < 0) {
    // The port is open with the settings it had: the line is used and watched as it is, and
    // found again with those settings when it is lost.
    TCommSettings kept;
    GetCommState(CommId, kept);
    kept.fNull = true;
    SetCommState(kept);
    GetCommState(CommId, kept);
    const std::string refused = detail.empty() ? CommErrorText(result) + " " + CommSettingsText(settings) : detail;
    ShowPortStatus(request, "Connected: " + portName + " " + CommSettingsText(kept) + ", the settings it had (refused: " +
                                refused + ")");
    if (tell) Desktop().MessageBox(owner, kPortSetUpErrorText, "Comm Error", kMbIconStop);
    NoteBoardLineOpen(kept, byIdDir);
    return refused;
  }
  ShowPortStatus(request, "Connected: " + portName + " " + CommSettingsText(settings));
  NoteBoardLineOpen(settings, byIdDir);
  return {};
}

}  // namespace

TPortOpened OpenBoardPort(const TIniTable& table, WindowHandle owner, const std::string& byIdDir) {
  const TPortRequest request = PortRequestOf(table);
  if (request.CommPort == "BadValue") {
    // No port is named: nothing is opened, least of all a file called BadValue.
    NoteBoardLineConfigured("");
    CommId = kIeNOpen;
    const std::string missing = PortMissingText(table);
    ShowPortStatus(request, missing);
    Desktop().MessageBox(owner, kPortSetUpErrorText, "Comm Error", kMbIconStop);
    return TPortOpened{false, missing.substr(missing.find("CommPort"))};
  }
  return OpenBoardPort(request, owner, byIdDir);
}

TPortOpened OpenBoardPort(const TPortRequest& request, WindowHandle owner, const std::string& byIdDir) {
  BeginBoardPort(request, byIdDir);
  std::string detail;
  const int16_t id = OpenComm(BoardLine().Port, kInQueueSize, kOutQueueSize, &detail);
  return OpenedBoardPort(id, detail, owner);
}

void BeginBoardPort(const TPortRequest& request, const std::string& byIdDir) { NoteBoardLineRequested(request, byIdDir); }

TPortOpened OpenedBoardPort(int16_t id, const std::string& detail, WindowHandle owner) {
  const TPortRequest& request = BoardLineRequest();
  const std::string& portName = BoardLine().Port;
  CommId = id;
  if (CommId >= 0) {
    const std::string refused = SetUpOpenedPort(request, owner, BoardLineByIdDir(), true);
    return TPortOpened{true, refused.empty() ? std::string() : portName + ": " + refused};
  }
  std::string reason;
  if (WaitsFor(portName, CommId)) {
    reason = WaitReason(portName, CommId, detail);
    NoteBoardLineWaiting(reason);
  } else {
    reason = CommErrorText(CommId);
    if (!detail.empty()) reason += ": " + detail;
    ShowPortStatus(request, "Not connected: " + portName + " (" + reason + ")");
  }
  Desktop().MessageBox(owner, kPortSetUpErrorText, "Comm Error", kMbIconStop);
  return TPortOpened{false, portName + ": " + reason};
}

bool RetryBoardPort() {
  const TLineStatus& line = BoardLine();
  if (line.State != TLineState::Lost || !line.Waiting) return line.State == TLineState::Open;
  std::string detail;
  const int16_t id = OpenComm(line.Port, kInQueueSize, kOutQueueSize, &detail);
  if (id < 0) {
    NoteBoardLineWaiting(WaitReason(line.Port, id, detail));
    return false;
  }
  CommId = id;
  SetUpOpenedPort(BoardLineRequest(), nullptr, BoardLineByIdDir(), false);
  return true;
}

void CloseBoardPort() {
  NoteBoardLineClosed();
  CloseComm(CommId);
  CommId = -1;
}

void WaitTicks(int16_t n) { WaitTicksOn(Ticks(), n); }

void WaitTicksOn(TickClock& clock, int16_t n) {
  const uint32_t t0 = clock.Now();
  for (;;) {
    const uint32_t t = clock.Now();
    if (static_cast<int32_t>(t - t0) > n) return;
    clock.SleepUntil(t0 + static_cast<uint32_t>(n) + 1);
  }
}

void DrainComm() {
  if (CommId < 0) return;
  const int n = ReadComm(CommId, std::span(RxBuffer).first(kRxReadMax));
  if (n <= 0 && (GetCommError(CommId, nullptr) & kCeHangUp)) LoseBoardLine("the line hung up");
}

int16_t SelectBoardProgram(WindowHandle owner, char digit, int16_t id) {
  RxBuffer[0] = 0;
  WriteComm(id, "R");
  WaitTicks(5);
  DrainComm();
  if (RxBuffer[0] == 0) {
    Desktop().MessageBox(owner, kNotRespondingText, "Communications Error",
                         kMbIconExclamation);
    return -1;
  }
  WriteComm(id, "P");
  WaitTicks(3);
  WriteComm(id, std::string_view(&digit, 1));
  DrainComm();
  return 0;
}

}  // namespace marlix
