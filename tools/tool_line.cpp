#include "tool_line.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board_link.h"
#include "ini_location.h"

namespace marlix {

int TTerminalDesktop::MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                                 unsigned style) {
  ++shown;
  return StderrDesktopServices::MessageBox(owner, text, caption, style);
}

std::string ReadRegularFile(const std::string& path, bool& ok) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    ok = false;
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return ok ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

std::optional<TIniTable> ToolLineTable(const char* program, const TToolLineOptions& options, TTerminalDesktop& desktop,
                                       int* exitStatus) {
  // The configuration is found as the program finds it, unless --ini names it.
  const TIniEnvironment env = TIniEnvironment::OfProcess();
  const TIniLocation location = FindIniFile(env, options.IniGiven ? options.Ini : std::string());
  bool iniOk = false;
  std::string text = location.Source == TIniSource::None ? std::string() : ReadRegularFile(location.Path, iniOk);
  if (!iniOk && (options.IniGiven || options.Port.empty()))
    desktop.MessageBox(nullptr, kIniUnreadableText, "File Error", kMbIconStop);
  if (!iniOk && options.Port.empty()) {
    if (location.Source == TIniSource::None)
      std::fprintf(stderr, "%s: no %s; give --port NAME or --ini FILE\n", program, SearchedPlacesText(env).c_str());
    else
      std::fprintf(stderr, "%s: cannot read %s; give --port NAME or another --ini FILE\n", program,
                   location.Path.c_str());
    *exitStatus = kToolExitNoPort;
    return std::nullopt;
  }
  // Without a configuration file the line is 9600 8N1 unless the options say otherwise.
  if (!iniOk) text = "BaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n";
  // Overrides go first: the table answers with the first line that holds a key.
  if (!options.Baud.empty()) text = "BaudRate=" + options.Baud + "\n" + text;
  if (!options.Port.empty()) text = "CommPort=" + options.Port + "\n" + text;
  TIniTable table = TIniTable::FromText(text);
  if (!options.Port.empty() && options.Port != table.Lookup("CommPort")) {
    std::fprintf(stderr,
                 "%s: --port %s cannot be used: a port name has no blanks, tabs or ';', no '[' but "
                 "in tcp:[ADDRESS]:PORT, and at most %d characters\n",
                 program, options.Port.c_str(), TIniTable::kMaxPortValue);
    *exitStatus = kToolExitUsage;
    return std::nullopt;
  }
  if (iniOk && !table.Notices().empty())
    std::fprintf(stderr, "%s: %s: %s\n", program, location.Path.c_str(), table.NoticesText().c_str());
  return table;
}

bool OpenToolLine(const TIniTable& table, TTerminalDesktop& desktop) {
  const int shownBefore = desktop.shown;
  OpenBoardPort(table, nullptr);
  if (desktop.shown == shownBefore) return true;
  std::fprintf(stderr, "%s\n", desktop.status.c_str());
  CloseBoardPort();
  return false;
}

}  // namespace marlix
