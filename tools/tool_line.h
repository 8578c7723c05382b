// The line of the command-line tools: the options that name it (--ini, --port, --baud), the
// configuration found as the program finds it, and messages on standard error.
#pragma once

#include <optional>
#include <string>

#include "desktop_services.h"
#include "ini_table.h"
#include "port_request.h"

namespace marlix {

class TBoardLine;

constexpr int kToolExitUsage = 2;
constexpr int kToolExitNoPort = 4;  // the port could not be opened or configured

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
  std::string Port;
  std::string Baud;
};

/** The configuration the line is opened from, and the request read from it with the options. */
struct TToolLineConfig {
  TIniTable Table;
  TPortRequest Request;
};

/**
 * The configuration of the line: the file that --ini names, or the one the program would find;
 * without one, 9600 8N1 on the port that --port names. --port and --baud go before what the
 * file says. None, with the reason told on standard error (the program's name first) and the
 * exit status in *exitStatus, when there is no port to use or --port names one the
 * configuration cannot hold.
 */
std::optional<TToolLineConfig> ToolLineOf(const char* program, const TToolLineOptions& options, DesktopServices& desktop,
                                    int* exitStatus);

/** Opens the board's port on line as the tool's configuration says; false, with
    "PROGRAM: cannot set up WHAT: REASON" on standard error, when it cannot be set up, a port
    that opened but refused a setting included (the tool would talk at a rate the board does not
    expect). A configuration without CommPort is told as the program tells it. */
bool OpenToolLine(const char* program, TBoardLine& line, const TToolLineConfig& config);

/** The whole of a regular file; ok false for anything else (a FIFO or a device would hold the
    tool up or never end). */
std::string ReadRegularFile(const std::string& path, bool& ok);

}  // namespace marlix
