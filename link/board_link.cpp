#include "board_link.h"

#include <cctype>
#include <climits>
#include <string>

#include "board_line.h"
#include "comm.h"
#include "ini_table.h"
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

void OpenBoardPort(const TIniTable& table, WindowHandle owner, const std::string& byIdDir) {
  // What the file held that the table could not, told behind whatever the line says.
  const std::string notices = table.NoticesText();
  const auto showStatus = [&notices](const std::string& text) {
    Desktop().ShowStatus(notices.empty() ? text : text + ", " + notices);
  };
  const std::string configured = table.Lookup("CommPort");
  if (configured == "BadValue") {
    // No port is named: nothing is opened, least of all a file called BadValue.
    NoteBoardLineConfigured("");
    CommId = kIeNOpen;
    showStatus(PortMissingText(table));
    Desktop().MessageBox(owner, kPortSetUpErrorText, "Comm Error", kMbIconStop);
    return;
  }
  NoteBoardLineConfigured(configured);
  const std::string& portName = BoardLine().Port;
  std::string detail;
  CommId = OpenComm(portName, kInQueueSize, kOutQueueSize, &detail);
  int result = CommId;
  TCommSettings settings;
  if (CommId >= 0) {
    GetCommState(CommId, settings);
    // The baud rate is the whole number: today's rates (115200, 921600) do not fit in the
    // 16 bits that older serial drivers had for it. A missing or zero value asks for 0, which
    // the device refuses; a value out of range is refused here, by what it is.
    const char* baudText = table.Lookup("BaudRate");
    const long baud = ConfigNumber(baudText);
    settings.BaudRate = baud > 0 && baud <= 0xFFFFFFFFL ? static_cast<uint32_t>(baud) : 0;
    settings.ByteSize = static_cast<uint8_t>(ConfigNumber(table.Lookup("BitsPerWord")));
    settings.Parity = static_cast<uint8_t>(ConfigNumber(table.Lookup("Parity")));
    settings.StopBits = static_cast<uint8_t>(ConfigNumber(table.Lookup("NumberStopBits")));
    settings.fNull = true;
    if (baud < 0) {
      result = kIeBaudRate;
      detail = std::string("BaudRate=") + baudText + " is negative";
    } else if (baud > 0xFFFFFFFFL) {
      result = kIeBaudRate;
      detail = std::string("BaudRate=") + baudText + " is too large (at most 4294967295)";
    } else {
      result = SetCommState(settings, &detail);
    }
  }

  if (result < 0 && CommId >= 0) {
    // The port is open with the settings it had: the line is used and watched as it is, and
    // found again with those settings when it is lost.
    TCommSettings kept;
    GetCommState(CommId, kept);
    kept.fNull = true;
    SetCommState(kept);
    GetCommState(CommId, kept);
    showStatus("Connected: " + portName + " " + CommSettingsText(kept) + ", the settings it had (refused: " +
                         (detail.empty() ? CommErrorText(result) + " " + CommSettingsText(settings) : detail) + ")");
    Desktop().MessageBox(owner, kPortSetUpErrorText, "Comm Error", kMbIconStop);
    NoteBoardLineOpen(kept, byIdDir);
  } else if (result < 0) {
    std::string reason = CommErrorText(result);
    if (!detail.empty()) reason += ": " + detail;
    showStatus("Not connected: " + portName + " (" + reason + ")");
    Desktop().MessageBox(owner, kPortSetUpErrorText, "Comm Error", kMbIconStop);
  } else {
    showStatus("Connected: " + portName + " " + CommSettingsText(settings));
    NoteBoardLineOpen(settings, byIdDir);
  }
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
