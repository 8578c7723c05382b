/*
 * Desktop() hands out the implementation last given to InstallDesktop, or a function-local static
 * fallback when that pointer is null, and the base class's WinExec passes command lines to
 * StartProgram.
 */
#include "desktop_services.h"

#include <cstdio>

#include "program_start.h"

namespace marlix {
namespace {
// Not owned: an installed object must stay alive until it is replaced or reset with nullptr, or
// Desktop() returns a dangling reference.
DesktopServices* installed = nullptr;

// "\n\r" in the system's texts separates sentences; a terminal wants a plain line break.
std::string ForTerminal(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}
}  // namespace

int StderrDesktopServices::MessageBox(WindowHandle, const std::string& text, const std::string& caption,
                                      unsigned) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), ForTerminal(text).c_str());
  return kIdOk;
}

bool DesktopServices::WinExec(const std::string& commandLine, std::string* error) {
  return StartProgram(commandLine, error);
}

void StderrDesktopServices::ShowStatus(const std::string&, int) {}

DesktopServices& Desktop() {
  static StderrDesktopServices fallback;
  return installed ? *installed : fallback;
}

void InstallDesktop(DesktopServices* services) { installed = services; }

}  // namespace marlix
