/*
 * Merges the tools' line options with the INI file into one port request, then opens the board's
 * port from it. ToolLineOf comes first, because OpenToolLine works on the configuration it
 * returns. Both report failures on standard error under the calling program's name, and ToolLineOf
 * also sets the exit status.
 */
#include "tool_line.h"

#include <fcntl.h>

#include <cstdio>

#include "board_line.h"
#include "board_link.h"
#include "ini_location.h"
#include "user_file.h"

namespace marlix {

std::string ReadRegularFile(const std::string& path, bool& ok) {
  const TUserFile file = OpenRegularFile(path, O_RDONLY);
  std::string text;
  ok = file.Ok() && ReadToEnd(file.Fd.Get(), &text) == 0;
  // A read that fails part way gives an empty string, so callers never see partial text.
  return ok ? text : std::string();
}

std::optional<TToolLineConfig> ToolLineOf(const char* program, const TToolLineOptions& options, DesktopServices& desktop,
                                    int* exitStatus) {
  // The configuration is found as the program finds it, unless --ini names it.
  const TIniEnvironment env = TIniEnvironment::OfProcess();
  const TIniLocation location = FindIniFile(env, options.IniGiven ? options.Ini : std::string());
  bool iniOk = false;
  const std::string text = location.Source == TIniSource::None ? std::string() : ReadRegularFile(location.Path, iniOk);
  // With --port given, an unreadable file that the search found is passed over without a message;
  // one named by --ini is still reported, though the tool goes on.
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
  TToolLineConfig line{TIniTable::FromText(text), {}};
  // Without a configuration file the line is 9600 8N1 unless the options say otherwise.
  if (iniOk) line.Request = PortRequestOf(line.Table);
  // The options must follow PortRequestOf, whose assignment replaces the whole request and would
  // wipe them out.
  if (!options.Baud.empty()) SetBaudRate(line.Request, options.Baud);
  if (!options.Port.empty()) {
    // An empty refusal means the name is usable; a refused one ends with status 2 as bad usage,
    // not 4.
    if (!PortNameRefusal(options.Port).empty()) {
      std::fprintf(stderr,
                   "%s: --port %s cannot be used: a port name has no blanks, tabs or ';', no '[' but "
                   "in tcp:[ADDRESS]:PORT or rfc2217:[ADDRESS]:PORT, and at most %d characters\n",
                   program, options.Port.c_str(), TIniTable::kMaxPortValue);
      *exitStatus = kToolExitUsage;
      return std::nullopt;
    }
    line.Request.CommPort = options.Port;
  }
  if (iniOk && !line.Table.Notices().empty())
    std::fprintf(stderr, "%s: %s: %s\n", program, location.Path.c_str(), line.Table.NoticesText().c_str());
  return line;
}

bool OpenToolLine(const char* program, TBoardLine& line, const TToolLineConfig& config) {
  // By now --port has replaced the file's CommPort in Request, so a bad value there no longer
  // selects the table.
  const TPortOpened ready = config.Request.CommPort == kBadValue ? line.OpenBoardPort(config.Table, nullptr)
                                                                 : line.OpenBoardPort(config.Request, nullptr);
  if (!ready.Ok()) std::fprintf(stderr, "%s: cannot set up %s\n", program, ready.Failure.c_str());
  return ready.Ok();
}

}  // namespace marlix
