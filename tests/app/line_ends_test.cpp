// The LineEnd and LocalEcho keys: read in any case, and a value that is none of theirs named.

#include "line_ends.h"

#include <gtest/gtest.h>

#include <string>

#include "console_model.h"
#include "ini_table.h"
#include "named_case.h"

namespace marlix {
namespace {

// Runs INI text through TIniTable and TerminalKeysOf and compares the bytes Enter sends, the echo
// setting and the message, which stays empty while both values are good. A second test then
// switches local echo on and off in one TConsoleModel and follows the count of awaited echoes and
// the text shown.
struct KeysCase : test::NamedCase {
  std::string ini;
  std::string enterSends;
  bool localEcho;
  std::string message;
};

class TerminalKeysTable : public ::testing::TestWithParam<KeysCase> {};

TEST_P(TerminalKeysTable, ReadTheKeysAndNameABadValue) {
  const KeysCase& c = GetParam();
  const TTerminalKeys keys = TerminalKeysOf(TIniTable::FromText(c.ini));
  EXPECT_EQ(LineEndBytes(keys.LineEnd), c.enterSends);
  EXPECT_EQ(keys.LocalEcho, c.localEcho);
  EXPECT_EQ(keys.Message, c.message);
}

// A bad value falls back to its own default and leaves the other key alone: LocalEcho=maybe turns
// the echo off while LineEnd=lf still gives "\n". The message quotes the value as it was written.
INSTANTIATE_TEST_SUITE_P(
    Console, TerminalKeysTable,
    ::testing::Values(
        KeysCase{"AbsentKeysKeepCrAndTheBoardsEcho", "CommPort=SIM\n", "\r", false, ""},
        KeysCase{"CrLfWithLocalEcho", "LineEnd=crlf\nLocalEcho=on\n", "\r\n", true, ""},
        KeysCase{"AnyCaseAndAComment", "LineEnd=LF ; for the new board\nLocalEcho=Yes\n", "\n", true, ""},
        KeysCase{"OffByNumber", "LineEnd=cr\nLocalEcho=0\n", "\r", false, ""},
        KeysCase{"BadLineEnd", "LineEnd=cr+lf\n", "\r", false, "LineEnd=cr+lf is not one of cr, crlf, lf: Enter sends CR"},
        KeysCase{"BadEchoKeepsTheGoodLineEnd", "LineEnd=lf\nLocalEcho=maybe\n", "\n", false,
                 "LocalEcho=maybe is not on or off: the board's echo is shown"}),
    test::CaseName());

// The steps build on one another: each expected text includes everything typed and received before
// it.
TEST(ConsoleModelLocalEcho, TypedTextShowsOnceEnterAsCrLfAndNothingReceivedIsDropped) {
  TConsoleModel model;
  model.TypeChar('a');
  ASSERT_EQ(model.EchoPending(), 1);
  model.SetLocalEcho(true);
  EXPECT_EQ(model.EchoPending(), 0) << "an echo awaited before is not dropped any more";
  model.TypeChar('b');
  model.TypeChar(TConsoleModel::kEnter);
  EXPECT_EQ(model.EchoPending(), 0);
  model.Receive(std::string_view("ok"));
  EXPECT_EQ(model.Text(), "ab\r\nok");
  // From here typed characters await the board's echo again. Enter shows a CR, the received CR is
  // dropped as its echo, and "\n> " follows; without the drop the text would hold "\r\r\n> ".
  model.SetLocalEcho(false);
  model.TypeChar(TConsoleModel::kEnter);
  model.Receive(std::string_view("\r\n> "));
  EXPECT_EQ(model.Text(), "ab\r\nok\r\n> ") << "the board's echo of the CR is dropped again";
}

}  // namespace
}  // namespace marlix
