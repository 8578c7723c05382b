/*
 * Turns the configuration's text values into a TPortRequest and judges whether a port name or a
 * set of settings is usable. PortRequestOf looks up each key and reads numbers leniently through
 * ConfigNumber; a baud rate out of range is recorded in Refused and an unknown flow control in
 * Notices, so reading itself never fails. The two refusal functions answer with a reason, where an
 * empty string means accepted. No state is kept between calls.
 */
#include "port_request.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "ini_scan.h"
#include "ini_table.h"

namespace marlix {
namespace {

constexpr char kCtrlZ = 26;

// The one '[' that a port name may hold is excepted by PortNameRefusal, not here.
bool IsValueStop(char c) { return c == ' ' || c == '\t' || c == ';' || c == '['; }

}  // namespace

long ConfigNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  // The pointer steps past either sign, but past one only: "+-5" stops at the '-' and gives 0.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    const int digit = *text - '0';
    // Tested before multiplying, since signed overflow is undefined. With a LONG_MAX of
    // 2147483647, 214748364 followed by 7 still fits, while followed by 8 it saturates.
    if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

void SetBaudRate(TPortRequest& request, const std::string& text) {
  const long baud = ConfigNumber(text.c_str());
  // Out of range, the rate is kept at its nearest end for whoever shows it; it is never asked.
  request.Settings.BaudRate = baud <= 0 ? 0 : baud > 0xFFFFFFFFL ? 0xFFFFFFFFu : static_cast<uint32_t>(baud);
  // Zero is not refused here: the rate stays 0 with Refused empty, and SettingsRefusal turns it
  // down. A rate of -9600 is also stored as 0, but with its reason.
  if (baud < 0)
    request.Refused = "BaudRate=" + text + " is negative";
  else if (baud > 0xFFFFFFFFL)
    request.Refused = "BaudRate=" + text + " is too large (at most 4294967295)";
  else
    request.Refused.clear();
}

TPortRequest PortRequestOf(const TIniTable& table) {
  TPortRequest request;
  request.CommPort = table.Lookup("CommPort");
  SetBaudRate(request, table.Lookup("BaudRate"));
  // The cast keeps the low 8 bits, so 264 is read as 8.
  request.Settings.ByteSize = static_cast<uint8_t>(ConfigNumber(table.Lookup("BitsPerWord")));
  request.Settings.Parity = static_cast<uint8_t>(ConfigNumber(table.Lookup("Parity")));
  request.Settings.StopBits = static_cast<uint8_t>(ConfigNumber(table.Lookup("NumberStopBits")));
  // This assigns, so it has to come before the flow control notice is appended below.
  request.Notices = table.NoticesText();
  const std::string flow = table.Lookup("FlowControl");
  // A missing key reads as kBadValue, which is no flow control as it always was; a value the
  // table holds but that names none of the three is told, never taken for one of them.
  if (flow != kBadValue && !FlowControlOf(flow, &request.Settings.Flow)) {
    request.Settings.Flow = TFlowControl::None;
    request.Notices += (request.Notices.empty() ? "" : ", ") + FlowControlNotice(flow);
  }
  return request;
}

const char* FlowControlKey(TFlowControl flow) {
  switch (flow) {
    case TFlowControl::RtsCts: return "rtscts";
    case TFlowControl::XonXoff: return "xonxoff";
    default: return "none";
  }
}

bool FlowControlOf(std::string_view text, TFlowControl* flow) {
  // The words come from FlowControlKey, so reading and writing agree; a new flow control must be
  // added both there and to this list.
  for (const TFlowControl f : {TFlowControl::None, TFlowControl::RtsCts, TFlowControl::XonXoff}) {
    const std::string_view key = FlowControlKey(f);
    // The sizes are compared first because std::equal reads as many characters of key as text has.
    // Only text is lowered, so the keys must be lower case.
    if (text.size() == key.size() && std::equal(text.begin(), text.end(), key.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      *flow = f;
      return true;
    }
  }
  return false;
}

std::string FlowControlNotice(const std::string& value) {
  return "FlowControl=" + value + " is not none, rtscts or xonxoff; no flow control is used";
}

std::string PortNameRefusal(const std::string& name) {
  if (name.empty()) return "the port name is empty";
  // The '[' of "tcp:[::1]:2000" is the one stop character the table keeps in a value.
  const size_t bracket = ValueBracketAt(name);
  for (size_t i = 0; i < name.size(); ++i)
    if (const char c = name[i]; (IsValueStop(c) && i != bracket) || c == '\n' || c == '\r' || c == kCtrlZ)
      return "the port name \"" + name + "\" holds a blank, a tab, ';' or '[', which the configuration cannot keep";
  // A name of exactly kMaxPortValue characters is still accepted.
  if (name.size() > static_cast<size_t>(TIniTable::kMaxPortValue))
    return "the port name \"" + name + "\" is longer than the " + std::to_string(TIniTable::kMaxPortValue) +
           " characters a configuration's CommPort holds";
  return {};
}

std::string SettingsRefusal(const TLineSettings& s) {
  if (s.BaudRate == 0) return "a baud rate of 0 cannot be set";
  // ByteSize is promoted to int by std::to_string, so 9 prints as a number and not as a character.
  if (s.ByteSize < 5 || s.ByteSize > 8) return std::to_string(s.ByteSize) + " data bits cannot be set (5 to 8 can)";
  if (s.Parity > 4) return "parity code " + std::to_string(s.Parity) + " is unknown";
  if (s.StopBits > 2) return "stop-bit code " + std::to_string(s.StopBits) + " is unknown";
  // Code 1 means one and a half stop bits. This rule on the pair comes after each value has passed
  // its own range check.
  if (s.StopBits == 1 && s.ByteSize != 5) return "one and a half stop bits need 5 data bits";
  // An enum can carry a number outside its enumerators through a cast, hence the check on the
  // plain value.
  if (static_cast<uint8_t>(s.Flow) > 2)
    return "flow control code " + std::to_string(static_cast<unsigned>(s.Flow)) + " is unknown";
  return {};
}

}  // namespace marlix
