#pragma once
// Desktop services for tests: records what the user would have seen.

#include <string>
#include <vector>

#include "desktop_services.h"
#include "tick_clock.h"

namespace marlix::test {

struct ShownMessage {
  WindowHandle owner;
  std::string text;
  std::string caption;
  unsigned style;
};

class RecordingDesktop : public DesktopServices {
 public:
  RecordingDesktop() { InstallDesktop(this); }
  ~RecordingDesktop() override { InstallDesktop(nullptr); }

  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                 unsigned style) override {
    messages.push_back({owner, text, caption, style});
    return kIdOk;
  }
  void ShowStatus(const std::string& text, int) override { status.push_back(text); }
  /** Recorded as an empty status text: the standing line shows again. */
  void ClearStatus(const std::string& text) override {
    if (!status.empty() && status.back() == text) status.push_back({});
  }
  void WinHelp(WindowHandle owner, const std::string& helpFile, unsigned command, unsigned long data) override {
    help.push_back({owner, helpFile, command, data});
  }
  /** Records the command line instead of starting anything. */
  bool WinExec(const std::string& commandLine, std::string*) override {
    started.push_back(commandLine);
    return true;
  }
  void WaitCursor(bool on) override {
    waitCursorDepth += on ? 1 : -1;
    ++waitCursorCalls;
  }

  std::vector<ShownMessage> messages;
  std::vector<std::string> status;
  struct HelpRequest {
    WindowHandle owner;
    std::string file;
    unsigned command;
    unsigned long data;
  };
  std::vector<HelpRequest> help;
  std::vector<std::string> started;  // the command lines of the programs started
  int waitCursorDepth = 0;
  int waitCursorCalls = 0;
};

}  // namespace marlix::test
