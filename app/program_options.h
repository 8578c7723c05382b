#pragma once
// The command line of marlix: its own options, read before the Qt application exists (so that
// --help and --version need no display), and Qt's own options, passed on to Qt.

#include <string>
#include <vector>

#include "line_options.h"

namespace marlix {

/** The text of marlix --help, the line's flags as kLineOptionsHelp lists them. */
std::string MarlixUsage();

/** What the command line asks for. */
struct TProgramOptions {
  enum class TAction { Run, Help, Version, BadUsage };
  TAction Action = TAction::Run;
  std::string IniFile;                   // --ini FILE; empty to search for MRLXDEV.INI
  TLineOptions Line;                     // --port, --baud, --bits, --parity, --stop, --flow
  std::vector<std::string> QtArguments;  // the program's name, then Qt's options in their order
  std::string Error;                     // for BadUsage: what is wrong ("unknown option -x")
};

/** The exit status of a bad command line. */
constexpr int kExitBadUsage = 2;

/**
 * Reads the arguments (the program's name first). --help (-h) and --version end the reading at
 * once; --ini takes FILE as the next argument or after '='; the line's flags are read as
 * ReadLineOption reads them, and a bad value or flags that conflict are bad usage with what is
 * wrong named (LineOptionsConflict). Qt's options (-platform NAME,
 * -style NAME, -reverse, ..., also written with two dashes) are kept for Qt with their values.
 * Anything else, an argument that is not an option included, is bad usage.
 */
TProgramOptions ParseProgramOptions(const std::vector<std::string>& args);

/** "marlix (Marlix Studio) 1.1" and a line end: the text of --version. */
std::string VersionText(const std::string& program);

}  // namespace marlix
