/*
 * Checks how a command line becomes an action, an ini file name, the arguments kept for Qt and the
 * settings of the line, and which message a bad one gives. Each table row goes through
 * ParseProgramOptions behind a program name, and its action and error text are compared first; the
 * remaining results count only for a row that is to run. A last test looks for the options and the
 * exit statuses in the usage text.
 */
#include "program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "named_case.h"

namespace marlix {
namespace {

using TAction = TProgramOptions::TAction;

struct OptionsCase : test::NamedCase {
  std::vector<std::string> args;  // after the program's name
  TAction action;
  std::string iniFile;
  std::vector<std::string> qt;  // after the program's name
  std::string error;
  // A row that leaves this out expects a default TLineOptions, so a parser that changes a line
  // setting unasked fails it.
  TLineOptions line{};  // the line's flags read
};

// The fields not named here keep their defaults, so comparing the whole struct also shows that the
// two flags changed nothing else.
TLineOptions PortAndBaud(const char* port, uint32_t baud) {
  TLineOptions line;
  line.Port = port;
  line.BaudRate = baud;
  return line;
}

class ProgramOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ProgramOptions, ReadAsDocumented) {
  const OptionsCase& c = GetParam();
  std::vector<std::string> args = {"/usr/bin/marlix"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const TProgramOptions options = ParseProgramOptions(args);
  EXPECT_EQ(options.Action, c.action);
  EXPECT_EQ(options.Error, c.error);
  // For help, version and bad usage only the action and the error are held to the row; its other
  // columns are fillers that nothing compares.
  if (c.action != TAction::Run) return;
  EXPECT_EQ(options.IniFile, c.iniFile);
  // The parser keeps the program's name as the first of Qt's arguments, where Qt looks for it, so
  // the expected list needs it too.
  std::vector<std::string> qt = {"/usr/bin/marlix"};
  qt.insert(qt.end(), c.qt.begin(), c.qt.end());
  EXPECT_EQ(options.QtArguments, qt);
  EXPECT_EQ(options.Line, c.line);
}

// Arguments are taken from left to right, and the first that settles the outcome wins, as the two
// rows with --help and --bogus show. An option that needs a value takes the next argument whatever
// it looks like: --ini --help names a file called --help, and -qwindowtitle --ini leaves no ini
// file. Flags that are each valid can still clash, as --stop 1.5 does with --bits 7.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ProgramOptions,
    ::testing::Values(
        OptionsCase{"NothingGiven", {}, TAction::Run, "", {}, ""},
        OptionsCase{"IniFile", {"--ini", "lab.ini"}, TAction::Run, "lab.ini", {}, ""},
        OptionsCase{"IniFileAfterEquals", {"--ini=/etc/lab.ini"}, TAction::Run, "/etc/lab.ini", {}, ""},
        OptionsCase{"IniFileThatLooksLikeAnOption", {"--ini", "--help"}, TAction::Run, "--help", {}, ""},
        OptionsCase{"IniWithoutFile", {"--ini"}, TAction::BadUsage, "", {}, "option --ini needs a FILE"},
        OptionsCase{"IniEmpty", {"--ini="}, TAction::BadUsage, "", {}, "option --ini needs a FILE, not an empty name"},
        OptionsCase{"Help", {"--help"}, TAction::Help, "", {}, ""},
        OptionsCase{"ShortHelp", {"-h"}, TAction::Help, "", {}, ""},
        OptionsCase{"Version", {"--version"}, TAction::Version, "", {}, ""},
        OptionsCase{"HelpBeforeABadOptionWins", {"--help", "--bogus"}, TAction::Help, "", {}, ""},
        OptionsCase{"BadOptionBeforeHelpWins", {"--bogus", "--help"}, TAction::BadUsage, "", {},
                    "unknown option --bogus"},
        OptionsCase{"QtPlatformKeptWithItsValue", {"-platform", "offscreen", "--ini", "x.ini"}, TAction::Run, "x.ini",
                    {"-platform", "offscreen"}, ""},
        OptionsCase{"QtOptionWithTwoDashes", {"--platform", "offscreen"}, TAction::Run, "", {"--platform", "offscreen"},
                    ""},
        OptionsCase{"QtValueThatLooksLikeAnOption", {"-qwindowtitle", "--ini"}, TAction::Run, "",
                    {"-qwindowtitle", "--ini"}, ""},
        OptionsCase{"QtOptionsInTheirOrder", {"-style=fusion", "-reverse", "-display", ":1"}, TAction::Run, "",
                    {"-style=fusion", "-reverse", "-display", ":1"}, ""},
        OptionsCase{"QtValueMissing", {"-platform"}, TAction::BadUsage, "", {}, "option -platform needs a value"},
        OptionsCase{"UnknownOption", {"-x"}, TAction::BadUsage, "", {}, "unknown option -x"},
        OptionsCase{"StrayArgument", {"lab.obj"}, TAction::BadUsage, "", {},
                    "unexpected argument 'lab.obj' (marlix takes no file arguments)"},
        OptionsCase{"LoneDash", {"-"}, TAction::BadUsage, "", {},
                    "unexpected argument '-' (marlix takes no file arguments)"},
        OptionsCase{"TwoDashes", {"--", "x"}, TAction::BadUsage, "", {}, "marlix takes no file arguments"},
        // The line's flags, read by the parser that marlix-load and marlix-capture share.
        OptionsCase{"PortAndBaudAmongQtOptions", {"--port", "/dev/ttyUSB0", "-platform", "offscreen", "--baud=19200"},
                    TAction::Run, "", {"-platform", "offscreen"}, "", PortAndBaud("/dev/ttyUSB0", 19200)},
        OptionsCase{"BadParityNamed", {"--port", "SIM", "--parity", "ood"}, TAction::BadUsage, "", {},
                    "--parity ood is not a parity (none, odd, even, mark or space)"},
        OptionsCase{"FlagWithoutItsValue", {"--flow"}, TAction::BadUsage, "", {},
                    "--flow needs a value (none, rtscts or xonxoff)"},
        OptionsCase{"ConflictingFlags", {"--stop", "1.5", "--bits", "7"}, TAction::BadUsage, "", {},
                    "--stop 1.5 needs --bits 5, not --bits 7 (one and a half stop bits go with 5 data bits only)"}),
    test::CaseName());

TEST(ProgramOptionsUsage, ListsEveryOptionAndTheExitStatus) {
  const std::string usage = MarlixUsage();
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(usage.rfind("Usage: marlix [--ini FILE]", 0), 0u) << usage;
  for (const char* part : {"--ini FILE", "--port NAME", "--baud N", "--bits N", "--parity P", "--stop S", "--flow F",
                           "--help", "--version", "-platform NAME", "\nExit status:\n", "  0  ", "  2  "})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace marlix
