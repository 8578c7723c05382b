// What reaches the console after an instrument's Exit: the rest of a frame dropped, the
// monitor's prompt once, at the start of a line, however the bytes are split into reads.

#include "exit_drain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "named_case.h"

namespace marlix {
namespace {

/** The tail of an oscilloscope frame: the last groups and the closing "Q". */
const std::string kFrameTail = std::string(1200, 'A') + "7FFF0000Q";
/** What the monitor answers to "R". */
const std::string kAnswer = "R\r\nMarlix> ";

struct DrainCase : test::NamedCase {
  std::vector<std::string> reads;  // as they arrive, all within the first tick
  std::string shown;               // everything the console is given
  bool sawPrompt;
};

class DrainAfterExit : public ::testing::TestWithParam<DrainCase> {};

TEST_P(DrainAfterExit, ShowsOnlyThePromptAndWhatFollowsIt) {
  ExitDrain drain;
  drain.Begin(100);
  std::string shown;
  for (const std::string& read : GetParam().reads) shown += drain.Pass(read, 101);
  EXPECT_EQ(shown, GetParam().shown);
  EXPECT_EQ(drain.SawPrompt(), GetParam().sawPrompt);
  EXPECT_EQ(drain.Active(), !GetParam().sawPrompt);
  // Once the prompt has been seen, everything goes through as it comes.
  if (GetParam().sawPrompt) {
    EXPECT_EQ(drain.Pass("Q12R\r\nMarlix> ", 102), "Q12R\r\nMarlix> ");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, DrainAfterExit,
    ::testing::Values(
        DrainCase{{"TailAndAnswerInOneRead"}, {kFrameTail + kAnswer}, "\r\nMarlix> ", true},
        DrainCase{{"OnlyTheAnswer"}, {kAnswer}, "\r\nMarlix> ", true},
        DrainCase{{"TailThenAnswer"}, {kFrameTail, kAnswer}, "\r\nMarlix> ", true},
        // The prompt split across reads, even between its line end and its first letter.
        DrainCase{{"PromptSplitInTheWord"}, {kFrameTail + "R\r\nMar", "lix> "}, "\r\nMarlix> ", true},
        DrainCase{{"PromptSplitAfterTheLineEnd"}, {kFrameTail + "R\r\n", "Marlix> "}, "\r\nMarlix> ", true},
        DrainCase{{"PromptByteByByte"},
                  {"9", "Q", "R", "\r", "\n", "M", "a", "r", "l", "i", "x", ">", " "}, "\r\nMarlix> ", true},
        // What the board says after its prompt is the user's again.
        DrainCase{{"TextAfterThePrompt"}, {kFrameTail + kAnswer + "help"}, "\r\nMarlix> help", true},
        DrainCase{{"OnlyTheFirstPromptEndsIt"}, {kFrameTail + kAnswer + "\r\nMarlix> "}, "\r\nMarlix> \r\nMarlix> ", true},
        // A start of the prompt that does not go on is dropped with the rest.
        DrainCase{{"FalseStart"}, {"0Mar", "lin00Q" + kAnswer}, "\r\nMarlix> ", true},
        DrainCase{{"NoPromptYet"}, {kFrameTail, "R\r\nMarl"}, "", false}),
    test::CaseName());

TEST(DrainAfterExit, ABoardWithoutAPromptIsHeardAgainAfterTheBounds) {
  // More than a frame's worth without a prompt: let through again, with what was held back.
  ExitDrain drain;
  drain.Begin(0);
  EXPECT_EQ(drain.Pass(std::string(4000, '0'), 1), "");
  EXPECT_TRUE(drain.Active());
  EXPECT_EQ(drain.Pass(std::string(96, '1') + "\r\nMa", 1), "\r\nMa");
  EXPECT_FALSE(drain.Active());
  EXPECT_FALSE(drain.SawPrompt());
  EXPECT_EQ(drain.Dropped(), 4096u);
  EXPECT_EQ(drain.Pass("rlix", 2), "rlix");

  // Two seconds of ticks later: what comes is given whole, with what was held back.
  drain.Begin(1000);
  EXPECT_EQ(drain.Pass("00Q\r\n", 1000 + ExitDrain::kMaxTicks - 1), "");
  EXPECT_TRUE(drain.Active());
  EXPECT_EQ(drain.Pass("hello", 1000 + ExitDrain::kMaxTicks), "\r\nhello");
  EXPECT_FALSE(drain.Active());
  EXPECT_EQ(drain.Dropped(), 3u);

  // The tick count wraps without ending the drain early.
  drain.Begin(0xFFFFFFF0u);
  EXPECT_EQ(drain.Pass("12", 5), "");
  EXPECT_TRUE(drain.Active());
}

TEST(DrainAfterExit, NothingIsHeldBackWhenNotDraining) {
  ExitDrain drain;
  EXPECT_FALSE(drain.Active());
  EXPECT_EQ(drain.Pass("0000Q", 0), "0000Q");
}

}  // namespace
}  // namespace marlix
