#pragma once
// The desktop services the core needs, behind an interface: the core calls Desktop(), the
// Qt program installs the real implementation, tests install a recorder, and a command-line
// program gets the default, which writes messages to standard error.

#include <string>

namespace marlix {

/** An opaque handle of the window that owns a message box; nullptr for none. */
using WindowHandle = const void*;

// Message box styles, with the values of the classic desktop.
constexpr unsigned kMbOk = 0x00;
constexpr unsigned kMbIconStop = 0x10;
constexpr unsigned kMbIconExclamation = 0x30;
constexpr int kIdOk = 1;

// Help commands, with the values of the classic desktop.
constexpr unsigned kHelpContext = 0x0001;  // open the help at a context number
constexpr unsigned kHelpIndex = 0x0003;    // open the help at its index

/** The time-out of a status text that shows over the standing one until ClearStatus. */
constexpr int kStatusUntilCleared = -1;

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  /** Shows a modal message box and returns the button pressed (kIdOk). */
  virtual int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                         unsigned style) = 0;
  /** Shows a line in the main window's status line; timeoutMs 0 keeps it until replaced, a
      positive one shows it over that line for so long, kStatusUntilCleared until ClearStatus. */
  virtual void ShowStatus(const std::string& text, int timeoutMs = 0) = 0;
  /** Takes away a text shown over the standing line, when it is still the one showing, so
      that the standing line shows again. */
  virtual void ClearStatus(const std::string& /*text*/) {}
  /** Shows the wait cursor over the program (on) or the cursor shown before it (off); calls
      nest. */
  virtual void WaitCursor(bool /*on*/) {}
  /** Opens the help file at its index (kHelpIndex) or at a context number (kHelpContext). */
  virtual void WinHelp(WindowHandle /*owner*/, const std::string& /*helpFile*/, unsigned /*command*/,
                       unsigned long /*data*/) {}
  /** Starts the program of a command line without a shell and without waiting for it
      (StartProgram); true when it was started, else false and the reason in error, if given. */
  virtual bool WinExec(const std::string& commandLine, std::string* error);
};

/** Writes message boxes and status lines to standard error. */
class StderrDesktopServices : public DesktopServices {
 public:
  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                 unsigned style) override;
  void ShowStatus(const std::string& text, int timeoutMs) override;
};

/** The services in force: the installed ones, else the standard-error ones. */
DesktopServices& Desktop();
/** Installs services (not owned); nullptr puts the default back. */
void InstallDesktop(DesktopServices* services);

}  // namespace marlix
