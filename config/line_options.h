#pragma once
// The line's flags of the command line, read the same way by marlix, marlix-load and
// marlix-capture: --port NAME, --baud N, --bits 5..8, --parity none|odd|even|mark|space,
// --stop 1|1.5|2 and --flow none|rtscts|xonxoff. What they give goes over what the configuration
// says, for this run only; nothing of it is ever written into a file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comm.h"
#include "port_request.h"

namespace marlix {

class TIniTable;

/** What the flags give; a flag not given is none. Numbers are as TLineSettings keeps them. */
struct TLineOptions {
  std::optional<std::string> Port;
  std::optional<uint32_t> BaudRate;
  std::optional<uint8_t> ByteSize;  // 5 to 8
  std::optional<uint8_t> Parity;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::optional<uint8_t> StopBits;  // code: 0 one, 1 one and a half, 2 two
  std::optional<TFlowControl> Flow;

  bool operator==(const TLineOptions&) const = default;
};

/** What ReadLineOption made of an argument. */
enum class TLineOptionRead {
  NotLineOption,  // none of the line's flags: the caller reads it
  Taken,          // read, with its value
  Bad,            // one of the line's flags, but its value is missing, wrong or given twice
};

/**
 * Reads args[i] when it is one of the line's flags, with its value as the next argument or after
 * '=' ("--baud 19200", "--baud=19200"); on Taken, i is left on the last argument read. On Bad,
 * *error says what is wrong and names the value ("--parity 'ood' is none of none, odd, even,
 * mark, space"). A value that starts with "--" is taken for the next option, so the flag has
 * none. A flag given twice is Bad. The whole value must be right: "--baud 96OO", "--bits 9",
 * "--stop 3" and "--baud 0" are Bad.
 */
TLineOptionRead ReadLineOption(const std::vector<std::string>& args, size_t& i, TLineOptions& into,
                               std::string* error);

/** Empty when the flags given can go together; otherwise why not ("--stop 1.5 needs --bits 5,
    not --bits 8"). Checked once every argument has been read. */
std::string LineOptionsConflict(const TLineOptions& options);

/** Puts the flags given over the request (the configuration's): each setting given replaces its
    own, and a baud rate given takes the place of one the configuration could not ask for. */
void ApplyLineOptions(const TLineOptions& options, TPortRequest& request);

/**
 * The request a line is opened with: the configuration's (PortRequestOf) when table is given,
 * otherwise 9600 8N1 with no flow control on no port (no configuration was read), with the flags
 * over it.
 */
TPortRequest LineRequestOf(const TIniTable* table, const TLineOptions& options);

/** The lines of a program's --help that describe the line's flags, each "  --flag VALUE" in the
    first column and its description from column 19 on, ending with a line end. */
extern const char kLineOptionsHelp[];

}  // namespace marlix
