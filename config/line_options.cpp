/*
 * Collects the line's settings from command-line flags and lays them over those of the
 * configuration. ReadLineOption is called for one argument at a time, finds the flag in kFlags,
 * checks its value and fills one field of the caller's TLineOptions. An empty field there means
 * "not given", which is how a repeated flag is noticed and how ApplyLineOptions knows what to
 * leave alone. LineOptionsConflict needs the fields complete, so it comes after the last argument,
 * and LineRequestOf then builds the request.
 */
#include "line_options.h"

#include <array>
#include <cctype>
#include <string_view>

#include "ini_table.h"

namespace marlix {
namespace {

// A flag, what its value is called, and what it may be.
struct TFlag {
  std::string_view Name;
  std::string_view What;     // "is not WHAT"
  std::string_view Choices;  // in the messages, between parentheses
};

constexpr TFlag kPort{"--port", "a port", "a device path, COM1..COM9, SIM or tcp:HOST:PORT"};
constexpr TFlag kBaud{"--baud", "a baud rate", "a whole number from 1 to 4294967295"};
constexpr TFlag kBits{"--bits", "a number of data bits", "5, 6, 7 or 8"};
constexpr TFlag kParity{"--parity", "a parity", "none, odd, even, mark or space"};
constexpr TFlag kStop{"--stop", "a number of stop bits", "1, 1.5 or 2"};
constexpr TFlag kFlow{"--flow", "a flow control", "none, rtscts or xonxoff"};
// ReadLineOption tells the flags apart by their address here, and its last branch takes whatever
// the earlier ones did not. A new flag therefore needs an entry in this array and its own branch
// before that last one.
constexpr std::array<const TFlag*, 6> kFlags = {&kPort, &kBaud, &kBits, &kParity, &kStop, &kFlow};

// The position of a name is the code stored in TLineOptions::Parity, so "even" gives 2; reordering
// the names would change what is set on the port.
constexpr std::array<std::string_view, 5> kParityNames = {"none", "odd", "even", "mark", "space"};
// Positions are codes, not numbers of bits: "1.5" is code 1 and "2" is code 2. LineOptionsConflict
// relies on that 1.
constexpr std::array<std::string_view, 3> kStopNames = {"1", "1.5", "2"};
// A position is cast to TFlowControl and back again, so the order must stay that of its
// enumerators.
constexpr std::array<std::string_view, 3> kFlowNames = {"none", "rtscts", "xonxoff"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

/** The index of text among names, ignoring case; none when it is not there. */
template <size_t N>
std::optional<uint8_t> IndexOf(std::string_view text, const std::array<std::string_view, N>& names) {
  // Only the text is lowered, so the names in the tables must be lower case themselves or they
  // could never match.
  const std::string lower = Lower(text);
  for (size_t n = 0; n < N; ++n)
    if (lower == names[n]) return static_cast<uint8_t>(n);
  return std::nullopt;
}

/** The whole text as a decimal number from low to high; none otherwise (a sign included). */
std::optional<uint32_t> WholeNumber(std::string_view text, uint64_t low, uint64_t high) {
  // Without this, an empty text would skip the loop and count as 0.
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    // Any other character refuses the whole text, so "96OO" with letters O is none, not 96.
    // Leading zeros pass: "09600" gives 9600.
    if (c < '0' || c > '9') return std::nullopt;
    // Past high, more digits cannot bring it back: stop before the number could wrap.
    if (value <= high) value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  // Nothing is lost in the cast, since the highest limit passed in is 0xFFFFFFFF.
  return static_cast<uint32_t>(value);
}

std::string NotA(const TFlag& flag, const std::string& value) {
  return std::string(flag.Name) + " " + value + " is not " + std::string(flag.What) + " (" + std::string(flag.Choices) +
         ")";
}

/** Sets into from value, once; false with *error when it was set before. */
template <class T>
bool SetOnce(const TFlag& flag, std::optional<T>& into, T value, const std::string& before, const std::string& now,
             std::string* error) {
  // The first value stays in place, and a second is refused even when it is the same.
  if (into) {
    *error = std::string(flag.Name) + " is given twice (" + before + " and " + now + ")";
    return false;
  }
  into = value;
  return true;
}

}  // namespace

const char kLineOptionsHelp[] =
    "  --port NAME      the serial port: a device path, COM1..COM9, SIM, tcp:HOST:PORT,\n"
    "                   tcp:[ADDRESS]:PORT for an IPv6 address, or rfc2217:HOST:PORT for\n"
    "                   ser2net in telnet mode, which sets the remote adapter's line too\n"
    "                   (over CommPort)\n"
    "  --baud N         the baud rate, 1 to 4294967295 (over BaudRate)\n"
    "  --bits N         data bits, 5 to 8 (over BitsPerWord)\n"
    "  --parity P       none, odd, even, mark or space (over Parity)\n"
    "  --stop S         stop bits, 1, 1.5 (with 5 data bits only) or 2 (over NumberStopBits)\n"
    "  --flow F         flow control, none, rtscts or xonxoff (over FlowControl)\n";

TLineOptionRead ReadLineOption(const std::vector<std::string>& args, size_t& i, TLineOptions& into,
                               std::string* error) {
  const std::string& arg = args[i];
  const TFlag* flag = nullptr;
  std::string value;
  bool hasValue = false;
  // Both spellings are tried for each flag: the exact name with its value in the next argument, or
  // the name, '=' and the value in one.
  for (const TFlag* f : kFlags) {
    if (arg == f->Name) {
      flag = f;
      // The next argument is only looked at here; one that starts with "--" is left for the caller
      // to read as an option. A single dash is taken as a value, so "--baud -5" fails as a number
      // instead.
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
        // i moves on to the value, so a caller that then increments it goes on behind the pair.
        // arg still refers to the flag, having been bound before.
        value = args[++i];
        hasValue = true;
      }
      break;
    }
    // The size test keeps the index inside arg, and the '=' test keeps a longer word such as
    // "--portal" from passing as --port. In "--baud=19200" the '=' is at index 6 and the value
    // starts at 7.
    if (arg.size() > f->Name.size() && arg.starts_with(f->Name) && arg[f->Name.size()] == '=') {
      flag = f;
      value = arg.substr(f->Name.size() + 1);
      hasValue = true;
      break;
    }
  }
  // Neither i, into nor *error has been touched at this point, so the caller can read the argument
  // as its own.
  if (!flag) return TLineOptionRead::NotLineOption;
  // The test for an empty value catches "--baud=" and an empty argument after the flag, both of
  // which set hasValue.
  if (!hasValue || value.empty()) {
    *error = std::string(flag->Name) + " needs a value (" + std::string(flag->Choices) + ")";
    return TLineOptionRead::Bad;
  }

  bool set = false;
  if (flag == &kPort) {
    // Only whether there is a refusal matters; its text speaks of the configuration, so the
    // message is worded anew for the flag.
    if (const std::string refusal = PortNameRefusal(value); !refusal.empty()) {
      *error = "--port " + value + " cannot be used: a port name has no blanks, tabs or ';', no '[' but in "
               "tcp:[ADDRESS]:PORT or rfc2217:[ADDRESS]:PORT, and at most " + std::to_string(TIniTable::kMaxPortValue) + " characters";
      return TLineOptionRead::Bad;
    }
    set = SetOnce(*flag, into.Port, value, into.Port.value_or(""), value, error);
  } else if (flag == &kBaud) {
    const std::optional<uint32_t> baud = WholeNumber(value, 1, 0xFFFFFFFFu);
    if (!baud) {
      *error = NotA(*flag, value);
      return TLineOptionRead::Bad;
    }
    // The earlier value is rebuilt from the number while the new one is quoted as typed: "--baud
    // 09600 --baud 19200" reports 9600 and 19200.
    set = SetOnce(*flag, into.BaudRate, *baud, std::to_string(into.BaudRate.value_or(0)), value, error);
  } else if (flag == &kBits) {
    const std::optional<uint32_t> bits = WholeNumber(value, 5, 8);
    if (!bits) {
      *error = NotA(*flag, value);
      return TLineOptionRead::Bad;
    }
    set = SetOnce(*flag, into.ByteSize, static_cast<uint8_t>(*bits), std::to_string(into.ByteSize.value_or(0)), value,
                  error);
  } else if (flag == &kParity) {
    const std::optional<uint8_t> parity = IndexOf(value, kParityNames);
    if (!parity) {
      *error = NotA(*flag, value);
      return TLineOptionRead::Bad;
    }
    set = SetOnce(*flag, into.Parity, *parity, std::string(kParityNames[into.Parity.value_or(0)]), value, error);
  } else if (flag == &kStop) {
    const std::optional<uint8_t> stop = IndexOf(value, kStopNames);
    if (!stop) {
      *error = NotA(*flag, value);
      return TLineOptionRead::Bad;
    }
    set = SetOnce(*flag, into.StopBits, *stop, std::string(kStopNames[into.StopBits.value_or(0)]), value, error);
  } else {
    const std::optional<uint8_t> flow = IndexOf(value, kFlowNames);
    if (!flow) {
      *error = NotA(*flag, value);
      return TLineOptionRead::Bad;
    }
    set = SetOnce(*flag, into.Flow, static_cast<TFlowControl>(*flow),
                  std::string(kFlowNames[static_cast<uint8_t>(into.Flow.value_or(TFlowControl::None))]), value, error);
  }
  // When set is false the flag was given twice, and SetOnce has already filled *error.
  return set ? TLineOptionRead::Taken : TLineOptionRead::Bad;
}

// Only two flags that contradict each other are reported. "--stop 1.5" alone passes, because the
// data bits then come from the request, which is not known here.
std::string LineOptionsConflict(const TLineOptions& options) {
  // A UART sends one and a half stop bits only with 5 data bits.
  if (options.StopBits == 1 && options.ByteSize && *options.ByteSize != 5)
    return "--stop 1.5 needs --bits 5, not --bits " + std::to_string(*options.ByteSize) +
           " (one and a half stop bits go with 5 data bits only)";
  return {};
}

void ApplyLineOptions(const TLineOptions& options, TPortRequest& request) {
  if (options.Port) request.CommPort = *options.Port;
  if (options.BaudRate) {
    request.Settings.BaudRate = *options.BaudRate;
    // What the configuration's BaudRate could not ask for is no longer asked.
    request.Refused.clear();
  }
  if (options.ByteSize) request.Settings.ByteSize = *options.ByteSize;
  if (options.Parity) request.Settings.Parity = *options.Parity;
  if (options.StopBits) request.Settings.StopBits = *options.StopBits;
  if (options.Flow) request.Settings.Flow = *options.Flow;
}

TPortRequest LineRequestOf(const TIniTable* table, const TLineOptions& options) {
  // The configuration must be read first and the flags applied after it, or its values would
  // replace theirs.
  TPortRequest request = table ? PortRequestOf(*table) : TPortRequest{};
  ApplyLineOptions(options, request);
  return request;
}

}  // namespace marlix
