/*
 * Turns the argument list into a TProgramOptions and holds the texts of --help and --version.
 * ParseProgramOptions walks the arguments once, left to right, and offers each to the program's
 * own options, then to ReadLineOption, then to the tables of Qt's options; what none of them takes
 * is bad usage. A reading that fails returns through Bad with the reason in Error, while one that
 * gets through leaves Action at Run. Nothing is printed or opened here, so acting on the result is
 * left to the caller.
 */
#include "program_options.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "marlix_version.h"

namespace marlix {
namespace {

// Qt's own options, by their one-dash names: those that take the next argument as their value,
// those that stand alone, and those whose value follows an '='.
constexpr std::array<std::string_view, 13> kQtValueOptions = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle", "-session", "-display", "-geometry", "-name", "-style", "-stylesheet"};
constexpr std::array<std::string_view, 5> kQtFlags = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
// Matched as prefixes, so each entry keeps its '='. "-style fusion" is found in kQtValueOptions as
// two arguments, "-style=fusion" here as one.
constexpr std::array<std::string_view, 5> kQtEqualsOptions = {"-style=", "-stylesheet=", "-qmljsdebugger=",
                                                              "-dialogs=", "-fontengine="};

template <size_t N>
bool IsOneOf(std::string_view arg, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), arg) != names.end();
}

template <size_t N>
bool StartsWithOneOf(std::string_view arg, const std::array<std::string_view, N>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [arg](std::string_view p) { return arg.starts_with(p); });
}

// Starts from fresh options, so whatever was read before the error is dropped and only Action and
// Error carry meaning.
TProgramOptions Bad(std::string error) {
  TProgramOptions options;
  options.Action = TProgramOptions::TAction::BadUsage;
  options.Error = std::move(error);
  return options;
}

}  // namespace

std::string MarlixUsage() {
  return std::string(
    "Usage: marlix [--ini FILE] [--port NAME] [--baud N] [--bits 5..8]\n"
    "              [--parity none|odd|even|mark|space] [--stop 1|1.5|2]\n"
    "              [--flow none|rtscts|xonxoff] [QT-OPTION]...\n"
    "Marlix Studio: the console, downloads, instruments and development tools of the Marlix board.\n"
    "\n"
    "  --ini FILE       read the configuration from FILE; without it the program reads\n"
    "                   MRLXDEV.INI in the working directory, else\n"
    "                   $XDG_CONFIG_HOME/marlix/MRLXDEV.INI (~/.config/marlix/MRLXDEV.INI when\n"
    "                   XDG_CONFIG_HOME is not set)\n") +
    kLineOptionsHelp +
    "  -h, --help       show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "The line's flags go over the configuration's values for this run only: the file keeps\n"
    "its own, and only the Port dialog's \"Save as default\" writes the line's settings into it.\n"
    "With --port and no configuration found, the line is 9600 8N1 but for what the flags say.\n"
    "\n"
    "Qt's own options are taken too: -platform NAME, -style NAME, -stylesheet FILE, -reverse,\n"
    "-display HOST:SCREEN, -geometry GEOMETRY and the others of every Qt program.\n"
    "\n"
    "Exit status:\n"
    "  0  the window was closed, or --help or --version was shown\n"
    "  2  bad usage: an unknown option, an option without its value, or a value that the\n"
    "     option does not take (--parity ood)\n";
}

std::string VersionText(const std::string& program) {
  return program + " (" + kProductName + ") " + kMarlixVersion + "\n";
}

TProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
  TProgramOptions options;
  // Qt expects the program's name first, so the list gets one even when args is empty.
  options.QtArguments.push_back(args.empty() ? std::string("marlix") : args.front());
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Returns at once, so later arguments go unchecked while earlier errors win: "--help --bogus"
    // shows the help, "--bogus --help" is bad usage.
    if (arg == "--help" || arg == "-h") {
      options.Action = TProgramOptions::TAction::Help;
      return options;
    }
    if (arg == "--version") {
      options.Action = TProgramOptions::TAction::Version;
      return options;
    }
    if (arg == "--ini" || arg.starts_with("--ini=")) {
      if (arg == "--ini") {
        // The next argument is the name whatever it looks like: "--ini --help" names a file called
        // --help. Stepping i keeps it from being read again as an option.
        if (i + 1 >= args.size()) return Bad("option --ini needs a FILE");
        options.IniFile = args[++i];
      } else {
        options.IniFile = arg.substr(6);
      }
      // An empty IniFile stands for no --ini at all, so an empty name let through here would
      // quietly start the search for MRLXDEV.INI.
      if (options.IniFile.empty()) return Bad("option --ini needs a FILE, not an empty name");
      continue;
    }
    std::string lineError;
    const TLineOptionRead line = ReadLineOption(args, i, options.Line, &lineError);
    if (line == TLineOptionRead::Bad) return Bad(lineError);
    if (line == TLineOptionRead::Taken) continue;
    // The test for an empty argument must come first, because arg[0] is read next. Past this check
    // arg is a dash with at least one more character.
    if (arg.empty() || arg[0] != '-' || arg == "-" || arg == "--")
      return Bad(arg == "--" ? std::string("marlix takes no file arguments")
                             : "unexpected argument '" + arg + "' (marlix takes no file arguments)");
    // Qt takes its options with one dash or two.
    const std::string_view name = arg.starts_with("--") ? std::string_view(arg).substr(1) : std::string_view(arg);
    // name has one dash in either spelling (--platform is looked up as -platform), but Qt is
    // handed arg as it was typed.
    if (IsOneOf(name, kQtValueOptions)) {
      if (i + 1 >= args.size()) return Bad("option " + arg + " needs a value");
      options.QtArguments.push_back(arg);
      options.QtArguments.push_back(args[++i]);
    } else if (IsOneOf(name, kQtFlags) || StartsWithOneOf(name, kQtEqualsOptions)) {
      options.QtArguments.push_back(arg);
    } else {
      return Bad("unknown option " + arg);
    }
  }
  // Tested after the loop, when all flags are known, so their order does not matter.
  if (const std::string conflict = LineOptionsConflict(options.Line); !conflict.empty()) return Bad(conflict);
  return options;
}

}  // namespace marlix
