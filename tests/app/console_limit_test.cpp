// The ConsoleLimit key: read, clamped, and said when the value was not taken as written.

#include "console_limit.h"

#include <gtest/gtest.h>

#include <string>

#include "console_model.h"
#include "ini_table.h"
#include "named_case.h"

namespace marlix {
namespace {

// Feeds configuration texts through TIniTable::FromText and ConsoleLimitOf and compares both
// results, the limit and the message. A row with an empty message expects a value taken as
// written, or the key's absence. The other rows show that a bad value is answered in different
// ways: one too large or too small goes to the nearest bound, 16777216 or 4000, while one that is
// no plain number goes to the default of 1000000.
struct LimitKeyCase : test::NamedCase {
  std::string ini;   // the configuration's text
  size_t characters; // the limit the console gets
  // Compared word for word, with the value quoted as it was written, so a change of wording in
  // ConsoleLimitOf has to be made in the rows too.
  std::string message;
};

class LimitKeyTable : public ::testing::TestWithParam<LimitKeyCase> {};

TEST_P(LimitKeyTable, ReadsTheKeyAndSaysWhatItDidWithABadValue) {
  const LimitKeyCase& c = GetParam();
  const TConsoleLimit limit = ConsoleLimitOf(TIniTable::FromText(c.ini));
  EXPECT_EQ(limit.Characters, c.characters);
  EXPECT_EQ(limit.Message, c.message);
}

// The bounds are tested on both sides: 16777216 passes silently, 16777217 is clamped. The value of
// thirty digits fits no 64-bit integer, yet must count as too large and not as malformed. Zero is
// a number and rises to 4000; -5 is not taken as one and gets the default.
INSTANTIATE_TEST_SUITE_P(
    Console, LimitKeyTable,
    ::testing::Values(
        LimitKeyCase{"NoKeyKeepsAMillion", "CommPort=SIM\n", 1000000, ""},
        LimitKeyCase{"TheFirstDesktopsConsole", "ConsoleLimit=8191\n", 8191, ""},
        LimitKeyCase{"ALargerConsole", "ConsoleLimit=1000000\n", 1000000, ""},
        LimitKeyCase{"ACommentAfterTheValue", "ConsoleLimit=65536 ; characters\n", 65536, ""},
        LimitKeyCase{"LeadingZeros", "ConsoleLimit=000020000\n", 20000, ""},
        LimitKeyCase{"TheLargest", "ConsoleLimit=16777216\n", 16777216, ""},
        LimitKeyCase{"TheSmallest", "ConsoleLimit=4000\n", 4000, ""},
        LimitKeyCase{"OneAboveTheLargest", "ConsoleLimit=16777217\n", 16777216,
                     "ConsoleLimit=16777217 is more than the console can hold: it keeps 16777216 characters"},
        LimitKeyCase{"FarTooManyDigits", "ConsoleLimit=123456789012345678901234567890\n", 16777216,
                     "ConsoleLimit=123456789012345678901234567890 is more than the console can hold: it keeps "
                     "16777216 characters"},
        LimitKeyCase{"BelowOneRead", "ConsoleLimit=100\n", 4000,
                     "ConsoleLimit=100 is less than one read of the line: the console keeps 4000 characters"},
        LimitKeyCase{"Zero", "ConsoleLimit=0\n", 4000,
                     "ConsoleLimit=0 is less than one read of the line: the console keeps 4000 characters"},
        LimitKeyCase{"Negative", "ConsoleLimit=-5\n", 1000000,
                     "ConsoleLimit=-5 is not a number of characters: the console keeps 1000000 characters"},
        LimitKeyCase{"WithAUnit", "ConsoleLimit=64k\n", 1000000,
                     "ConsoleLimit=64k is not a number of characters: the console keeps 1000000 characters"}),
    test::CaseName());

}  // namespace
}  // namespace marlix
