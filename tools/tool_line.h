// The line of the command-line tools: the options that name it (--ini, --port, --baud), the
// configuration found as the program finds it, and messages on standard error.
#pragma once

#include <optional>
#include <string>

#include "desktop_services.h"
#include "ini_table.h"

namespace marlix {

constexpr int kToolExitUsage = 2;
constexpr int kToolExitNoPort = 4;  // the port could not be opened or configured

/** Messages go to standard error, and the tool remembers that one was shown. */
class TTerminalDesktop : public StderrDesktopServices {
 public:
  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned style) override;
  void ShowStatus(const std::string& text, int) override { status = text; }
  int shown = 0;
  std::string status;
};

/** What the options say of the line. */
struct TToolLineOptions {
  std::string Ini;
  bool IniGiven = false;
  std::string Port;
  std::string Baud;
};

/**
 * The configuration of the line: the file that --ini names, or the one the program would find;
 * without one, 9600 8N1 on the port that --port names. --port and --baud go before what the
 * file says. None, with the reason told on standard error (the program's name first) and the
 * exit status in *exitStatus, when there is no port to use or --port names one the
 * configuration cannot hold.
 */
std::optional<TIniTable> ToolLineTable(const char* program, const TToolLineOptions& options, TTerminalDesktop& desktop,
                                       int* exitStatus);

/** Opens the board's port as the table says; false, with the reason on standard error and the
    port closed again, when it cannot be set up. */
bool OpenToolLine(const TIniTable& table, TTerminalDesktop& desktop);

/** The whole of a regular file; ok false for anything else (a FIFO would hold the tool up). */
std::string ReadRegularFile(const std::string& path, bool& ok);

}  // namespace marlix
