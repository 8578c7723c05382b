// The line's flags of the command line: every value each flag takes, each bad value named in its
// message, values missing or given twice, flags that cannot go together, and the request they
// make over what the configuration says.

#include "line_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini_table.h"
#include "named_case.h"

namespace marlix {
namespace {

/** Reads the arguments as a program's loop does: every one must be a line flag. */
struct Read {
  // One object goes into every ReadLineOption call of the loop, so the values of all the flags
  // pile up here and LineOptionsConflict can weigh them together at the end.
  TLineOptions options;
  std::string error;  // of the first Bad flag, or of the conflict
  // Equals the number of arguments only when the whole list was read; a return in the middle of
  // the loop leaves it at the last flag that was taken.
  size_t next = 0;    // the argument after the last one read
};

Read ReadAll(const std::vector<std::string>& args) {
  Read r;
  // ReadLineOption moves i itself, onto the value when that is an argument of its own, and the ++i
  // here steps past it. For {"--baud", "9600"} the call leaves i at 1, so next becomes 2; for
  // "--port=SIM" i stays where it is.
  for (size_t i = 0; i < args.size(); ++i) {
    const TLineOptionRead read = ReadLineOption(args, i, r.options, &r.error);
    // No case expects this message, so an argument that is not recognised as a line flag fails its
    // case instead of being skipped.
    if (read == TLineOptionRead::NotLineOption) {
      r.error = "not a line flag: " + args[i];
      return r;
    }
    // The message is already in r.error; returning here keeps the conflict check below from
    // overwriting it.
    if (read == TLineOptionRead::Bad) return r;
    r.next = i + 1;
  }
  // A conflict can be judged only after the last flag, since the flags come in any order: in one
  // case "--stop 1.5" stands before the "--bits 8" that rules it out. Without a conflict the text
  // is empty, which is what the good cases expect.
  r.error = LineOptionsConflict(r.options);
  return r;
}

struct FlagCase : test::NamedCase {
  std::vector<std::string> args;
  // Cases with an error leave this at {}, as the test does not look at the options then.
  TLineOptions expected;  // when error is empty
  std::string error;
};

class LineFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(LineFlags, ReadAsDocumented) {
  const FlagCase& c = GetParam();
  const Read r = ReadAll(c.args);
  EXPECT_EQ(r.error, c.error);
  if (c.error.empty()) {
    EXPECT_EQ(r.options, c.expected);
    EXPECT_EQ(r.next, c.args.size());
  }
}

// Starts from default options and lets the lambda set a few, so comparing the whole object also
// proves that flags not given left their fields untouched.
TLineOptions With(auto set) {
  TLineOptions o;
  set(o);
  return o;
}

// The limits are tried from both sides: 4294967295 is the highest rate taken and 4294967296, which
// is 2^32, would become 0 if cut to 32 bits. The rate of twenty digits is 2^64 + 9600, so a 64-bit
// sum that wrapped would pass it as a plausible 9600. A flag given twice is an error even when
// both values agree.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, LineFlags,
    ::testing::Values(
        FlagCase{"Nothing", {}, {}, ""},
        FlagCase{"EveryFlag",
                 {"--port", "/dev/ttyUSB0", "--baud", "19200", "--bits", "7", "--parity", "even", "--stop", "2",
                  "--flow", "rtscts"},
                 With([](TLineOptions& o) {
                   o.Port = "/dev/ttyUSB0";
                   o.BaudRate = 19200;
                   o.ByteSize = 7;
                   // Parity is stored as a code: the cases here pair odd with 1, even with 2, mark
                   // with 3 and space with 4. The digit itself is not accepted on the command
                   // line.
                   o.Parity = 2;
                   // StopBits is a code too, not a count: 0 stands for one, 1 for one and a half
                   // and 2 for two.
                   o.StopBits = 2;
                   o.Flow = TFlowControl::RtsCts;
                 }),
                 ""},
        FlagCase{"ValuesAfterEquals", {"--port=SIM", "--baud=115200", "--parity=mark", "--flow=xonxoff"},
                 With([](TLineOptions& o) {
                   o.Port = "SIM";
                   o.BaudRate = 115200;
                   o.Parity = 3;
                   o.Flow = TFlowControl::XonXoff;
                 }),
                 ""},
        FlagCase{"NamesInAnyCase", {"--parity", "Space", "--flow", "NONE"}, With([](TLineOptions& o) {
                   o.Parity = 4;
                   o.Flow = TFlowControl::None;
                 }),
                 ""},
        FlagCase{"ParityNoneAndOdd", {"--parity", "odd"}, With([](TLineOptions& o) { o.Parity = 1; }), ""},
        FlagCase{"OneAndAHalfStopBitsWithFiveDataBits", {"--bits", "5", "--stop", "1.5"}, With([](TLineOptions& o) {
                   o.ByteSize = 5;
                   // The code for 1.5, accepted here because the five data bits go with it; the
                   // last case of the list gives it with eight and is refused.
                   o.StopBits = 1;
                 }),
                 ""},
        FlagCase{"OneStopBit", {"--stop", "1"}, With([](TLineOptions& o) { o.StopBits = 0; }), ""},
        FlagCase{"HighestBaudRate", {"--baud", "4294967295"}, With([](TLineOptions& o) { o.BaudRate = 4294967295u; }),
                 ""},
        FlagCase{"IPv6BoardServer", {"--port", "tcp:[::1]:2000"}, With([](TLineOptions& o) { o.Port = "tcp:[::1]:2000"; }),
                 ""},
        // Each bad value is named, with what the flag takes.
        FlagCase{"UnknownParity", {"--parity", "ood"}, {},
                 "--parity ood is not a parity (none, odd, even, mark or space)"},
        FlagCase{"ParityAsANumber", {"--parity", "2"}, {}, "--parity 2 is not a parity (none, odd, even, mark or space)"},
        FlagCase{"NineDataBits", {"--bits", "9"}, {}, "--bits 9 is not a number of data bits (5, 6, 7 or 8)"},
        FlagCase{"FourDataBits", {"--bits=4"}, {}, "--bits 4 is not a number of data bits (5, 6, 7 or 8)"},
        FlagCase{"ThreeStopBits", {"--stop", "3"}, {}, "--stop 3 is not a number of stop bits (1, 1.5 or 2)"},
        FlagCase{"StopBitsWritten15", {"--stop", "15"}, {}, "--stop 15 is not a number of stop bits (1, 1.5 or 2)"},
        FlagCase{"UnknownFlow", {"--flow", "hardware"}, {},
                 "--flow hardware is not a flow control (none, rtscts or xonxoff)"},
        FlagCase{"BaudZero", {"--baud", "0"}, {}, "--baud 0 is not a baud rate (a whole number from 1 to 4294967295)"},
        FlagCase{"BaudNegative", {"--baud", "-9600"}, {},
                 "--baud -9600 is not a baud rate (a whole number from 1 to 4294967295)"},
        FlagCase{"BaudWithLetters", {"--baud", "96OO"}, {},
                 "--baud 96OO is not a baud rate (a whole number from 1 to 4294967295)"},
        FlagCase{"BaudWithAUnit", {"--baud", "9600bps"}, {},
                 "--baud 9600bps is not a baud rate (a whole number from 1 to 4294967295)"},
        FlagCase{"BaudBeyond32Bits", {"--baud", "4294967296"}, {},
                 "--baud 4294967296 is not a baud rate (a whole number from 1 to 4294967295)"},
        FlagCase{"BaudOfTwentyDigitsDoesNotWrap", {"--baud", "18446744073709561216"}, {},
                 "--baud 18446744073709561216 is not a baud rate (a whole number from 1 to 4294967295)"},
        FlagCase{"PortWithABlank", {"--port", "/dev/tty USB0"}, {},
                 "--port /dev/tty USB0 cannot be used: a port name has no blanks, tabs or ';', no '[' but in "
                 "tcp:[ADDRESS]:PORT or rfc2217:[ADDRESS]:PORT, and at most 255 characters"},
        // Values that are missing.
        FlagCase{"BaudAtTheEnd", {"--baud"}, {}, "--baud needs a value (a whole number from 1 to 4294967295)"},
        FlagCase{"ParityEmpty", {"--parity="}, {}, "--parity needs a value (none, odd, even, mark or space)"},
        FlagCase{"PortEmpty", {"--port", ""}, {}, "--port needs a value (a device path, COM1..COM9, SIM or tcp:HOST:PORT)"},
        FlagCase{"PortFollowedByAnOption", {"--port", "--baud", "9600"}, {},
                 "--port needs a value (a device path, COM1..COM9, SIM or tcp:HOST:PORT)"},
        // Values that conflict.
        FlagCase{"BaudTwice", {"--baud", "9600", "--baud", "19200"}, {}, "--baud is given twice (9600 and 19200)"},
        FlagCase{"PortTwice", {"--port", "SIM", "--port=COM1"}, {}, "--port is given twice (SIM and COM1)"},
        FlagCase{"FlowTwiceTheSame", {"--flow", "none", "--flow", "none"}, {}, "--flow is given twice (none and none)"},
        FlagCase{"OneAndAHalfStopBitsWithEightDataBits", {"--stop", "1.5", "--bits", "8"}, {},
                 "--stop 1.5 needs --bits 5, not --bits 8 (one and a half stop bits go with 5 data bits only)"}),
    test::CaseName());

TEST(LineFlagsRead, LeavesOtherArgumentsToTheCaller) {
  const std::vector<std::string> args = {"--ini", "x.ini", "--baudrate", "1", "--port", "SIM", "prog.obj"};
  TLineOptions options;
  std::string error;
  // Indexes 0, 2 and 6 are "--ini", "--baudrate" and "prog.obj". The second begins with "--baud",
  // so a match on the beginning of a name would wrongly take it.
  for (size_t i : {0u, 2u, 6u}) EXPECT_EQ(ReadLineOption(args, i, options, &error), TLineOptionRead::NotLineOption);
  size_t i = 4;
  EXPECT_EQ(ReadLineOption(args, i, options, &error), TLineOptionRead::Taken);
  // A caller's loop relies on this: its own increment then lands on "prog.obj" at 6, and "SIM" is
  // not read as an argument again.
  EXPECT_EQ(i, 5u) << "left on the value it read";
  EXPECT_EQ(options.Port, "SIM");
  EXPECT_EQ(error, "");
}

// What the flags leave alone stays as the configuration says, its notices and all.
TEST(LineFlagsRequest, GoOverTheConfigurationsValues) {
  // The rate of -5 makes the request refused and the key of 70 letters is too long to pass without
  // a notice, so the test can tell what a flag clears from what it must leave.
  const TIniTable table = TIniTable::FromText(
      "CommPort=/dev/ttyS0\nBaudRate=-5\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n" + std::string(70, 'K') + "=1\n");
  const TPortRequest configured = PortRequestOf(table);
  // Both must be there, or the comparisons further down would hold between empty strings and prove
  // nothing.
  ASSERT_FALSE(configured.Refused.empty());
  ASSERT_FALSE(configured.Notices.empty());

  EXPECT_EQ(LineRequestOf(&table, {}).Refused, configured.Refused) << "no flags change nothing";
  TLineOptions given;
  given.Port = "SIM";
  given.BaudRate = 19200;
  // The table has no FlowControl entry, so this flag adds a setting while the port and baud rate
  // flags replace one.
  given.Flow = TFlowControl::XonXoff;
  const TPortRequest request = LineRequestOf(&table, given);
  EXPECT_EQ(request.CommPort, "SIM");
  EXPECT_EQ(request.Settings.BaudRate, 19200u);
  EXPECT_EQ(request.Refused, "") << "the flag's baud rate replaces the one that could not be asked";
  // From here to the stop bits the values are the table's, as no flag was given for them.
  EXPECT_EQ(request.Settings.ByteSize, 7);
  EXPECT_EQ(request.Settings.Parity, 2);
  EXPECT_EQ(request.Settings.StopBits, 2);
  EXPECT_EQ(request.Settings.Flow, TFlowControl::XonXoff);
  // The flags settle the refusal but not the notices, which still tell what was wrong in the
  // configuration.
  EXPECT_EQ(request.Notices, configured.Notices);
}

// A null table means there is no configuration, and the defaults take its place.
TEST(LineFlagsRequest, WithoutAConfigurationStartFrom9600_8N1) {
  TLineOptions given;
  given.Port = "/dev/ttyACM0";
  given.Parity = 1;
  const TPortRequest request = LineRequestOf(nullptr, given);
  EXPECT_EQ(request.CommPort, "/dev/ttyACM0");
  // Parity code 1 prints as O; the 9600, the 8 and the single stop bit come from the defaults.
  EXPECT_EQ(CommSettingsText(request.Settings), "9600 8O1");
  EXPECT_EQ(request.Settings.Flow, TFlowControl::None);
  EXPECT_EQ(SettingsRefusal(request.Settings), "");
}

TEST(LineFlagsHelp, DescribesEveryFlag) {
  const std::string help = kLineOptionsHelp;
  // The blanks around each text are part of the search: the flag must be indented by two, and its
  // placeholder must end there, so "--baud NAME" would not do for "--baud N".
  for (const char* flag : {"  --port NAME ", "  --baud N ", "  --bits N ", "  --parity P ", "  --stop S ", "  --flow F "})
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  // Each flag's configuration key must be mentioned too, wherever it stands in the text.
  for (const char* key : {"CommPort", "BaudRate", "BitsPerWord", "Parity", "NumberStopBits", "FlowControl"})
    EXPECT_NE(help.find(key), std::string::npos) << key;
}

}  // namespace
}  // namespace marlix
