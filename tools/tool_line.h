// The line of the command-line tools: the options that name it (--ini, the line's flags that
// marlix takes too, --wait), the configuration found as the program finds it, and messages on
// standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop_services.h"
#include "ini_table.h"
#include "line_options.h"
#include "port_request.h"

namespace marlix {

class TBoardLine;

constexpr int kToolExitUsage = 2;
constexpr int kToolExitNoPort = 4;  // the port is not there, is held by another program, or refused a setting

/** Messages go to standard error; the window's status line has no place on a terminal, where
    what failed is said by the tool itself. */
class TTerminalDesktop : public StderrDesktopServices {
 public:
  void ShowStatus(const std::string&, int) override {}
};

/** What the options say of the line. */
struct TToolLineOptions {
  std::string Ini;
  bool IniGiven = false;
  TLineOptions Line;        // --port, --baud, --bits, --parity, --stop, --flow
  double WaitSeconds = 0;   // --wait SECONDS: how long a port that is not there is waited for
  std::string WaitText;     // the SECONDS as given, for the messages
};

/** The lines of the tools' --help that describe --ini, the line's flags and --wait. */
std::string ToolLineHelp();

/**
 * Reads args[i] when it is one of the line's options: --ini FILE, a flag of ReadLineOption, or
 * --wait SECONDS (a decimal number of seconds from 0 to 86400); each takes its value as the next
 * argument or after '='. As ReadLineOption: i is left on the last argument read, and on Bad
 * *error says what is wrong, naming the value.
 */
TLineOptionRead ReadToolLineOption(const std::vector<std::string>& args, size_t& i, TToolLineOptions& into,
                                   std::string* error);

/** The configuration the line is opened from, the request read from it with the options, and
    how long a port that is not there is waited for. */
struct TToolLineConfig {
  TIniTable Table;
  TPortRequest Request;
  double WaitSeconds = 0;
  std::string WaitText;
};

/**
 * The configuration of the line: the file that --ini names, or the one the program would find;
 * without one, 9600 8N1 on the port that --port names. The line's flags go before what the
 * file says. None, with the reason told on standard error (the program's name first) and the
 * exit status in *exitStatus, when there is no port to use.
 */
std::optional<TToolLineConfig> ToolLineOf(const char* program, const TToolLineOptions& options, DesktopServices& desktop,
                                    int* exitStatus);

/**
 * Opens the board's port on line as the tool's configuration says; false, with
 * "PROGRAM: cannot set up WHAT: REASON" on standard error, when it cannot be set up, a port
 * that opened but refused a setting included (the tool would talk at a rate the board does not
 * expect). A configuration without CommPort is told as the program tells it.
 *
 * A device path that is not there or that another program holds ("PROGRAM: NAME: not found",
 * "PROGRAM: NAME: in use by another program") fails at once, unless --wait gave it time: then
 * "PROGRAM: Waiting for NAME (not found), at most SECONDS seconds" is said once, and the port is
 * tried again every kWaitRetryTicks ticks of the line's clock until it opens or the time is up
 * ("PROGRAM: NAME: not found after waiting SECONDS seconds"). SIM and tcp: ports are never
 * waited for.
 */
bool OpenToolLine(const char* program, TBoardLine& line, const TToolLineConfig& config);

/** How often a port that is waited for is tried again: every 2 ticks, about 110 ms. */
constexpr int kWaitRetryTicks = 2;

/** The whole of a regular file; ok false for anything else (a FIFO or a device would hold the
    tool up or never end). */
std::string ReadRegularFile(const std::string& path, bool& ok);

}  // namespace marlix
