// The monitor model on virtual time: echo, prompt, program start with the late start digit,
// the memory test, "R" from a program, and the pacing and overflow of its output.

#include "board_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor_run.h"
#include "named_case.h"

namespace marlix::board {
namespace {

using namespace std::chrono_literals;
using test::Arrival;
using test::Departure;
using test::From;
using test::RunMonitor;
using test::Text;

constexpr BoardTime kTicks(int n) { return n * kTick; }

// A character at 9600 8N1: ten bits, 1041666.67 ns.
constexpr BoardTime kChar9600Floor{1041666};
constexpr BoardTime kChar9600Ceil{1041667};

const std::string kReport =
    "8\r\nMemory test: program memory 64K words OK, data memory 32K words OK\r\nMarlix> ";

// --- The monitor's answers -------------------------------------------------------------------

struct AnswerCase : marlix::test::NamedCase {
  std::string input;
  std::string answer;
};

class MonitorAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MonitorAnswers, AnswersExactly) {
  TBoardMonitor monitor;
  const auto out = RunMonitor(monitor, {{1ms, GetParam().input}}, 2s);
  EXPECT_EQ(Text(out), GetParam().answer);
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kMonitor);
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, MonitorAnswers,
    ::testing::Values(
        AnswerCase{"EchoesText", "hello, board", "hello, board"},
        AnswerCase{"EchoesEveryByteValue", std::string("\x00\x01\x7f\x80\xff", 5),
                   std::string("\x00\x01\x7f\x80\xff", 5)},
        AnswerCase{"LowerCaseIsNoCommand", "rp8", "rp8"},
        AnswerCase{"ResetAnswersWithPrompt", "R", "R\r\nMarlix> "},
        AnswerCase{"CarriageReturnEndsLine", "\r", "\r\nMarlix> "},
        AnswerCase{"CrLfIsOneLineEnd", "\r\n", "\r\nMarlix> "},
        AnswerCase{"LoneLineFeedEndsLine", "\n", "\r\nMarlix> "},
        AnswerCase{"TwoCarriageReturnsTwoLines", "\r\r", "\r\nMarlix> \r\nMarlix> "},
        AnswerCase{"TypedLine", "ab\r", "ab\r\nMarlix> "},
        AnswerCase{"DownloadWakeUp", "R\r\nR", "R\r\nMarlix> \r\nMarlix> R\r\nMarlix> "},
        AnswerCase{"PAloneIsEchoed", "P", "P"},
        AnswerCase{"PThenLetter", "Px", "Px"},
        AnswerCase{"DigitWithoutProgramIsEchoedAtOnce", "P0P4P9", "P0P4P9"},
        AnswerCase{"DigitWithoutPIsEchoed", "8", "8"},
        AnswerCase{"PThenResetIsReset", "PR", "PR\r\nMarlix> "},
        AnswerCase{"PThenLineEnd", "P\r", "P\r\nMarlix> "}),
    marlix::test::CaseName());

// --- "R" answers within one tick, whatever the board is doing --------------------------------

struct ResetCase : marlix::test::NamedCase {
  std::vector<Arrival> before;  // what brings the board into the state under test
};

class ResetFromAnyState : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetFromAnyState, PromptWithinOneTickAndBackInMonitor) {
  TBoardMonitor monitor;
  std::vector<Arrival> arrivals = GetParam().before;
  const BoardTime resetAt = kTicks(20) + 123us;
  arrivals.push_back({resetAt, "R"});
  arrivals.push_back({resetAt + kTicks(10), "z"});
  const auto out = RunMonitor(monitor, arrivals, resetAt + kTicks(40));

  const auto afterReset = From(out, resetAt);
  const std::string answer = "R\r\nMarlix> ";
  ASSERT_GE(afterReset.size(), answer.size());
  EXPECT_EQ(Text(afterReset), answer + "z") << "nothing from before the reset may follow it";
  EXPECT_LE(afterReset[answer.size() - 1].at, resetAt + kTick) << "the prompt must be out within a tick";
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kMonitor);
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, ResetFromAnyState,
    ::testing::Values(ResetCase{"Monitor", {}},
                      ResetCase{"Oscilloscope", {{0ms, "P"}, {kTicks(3), "1"}}},
                      ResetCase{"SpectrumAnalyzer", {{0ms, "P"}, {kTicks(3), "2"}}},
                      ResetCase{"FunctionGenerator", {{0ms, "P"}, {kTicks(3), "3"}, {kTicks(5), "P0001000200030004"}}},
                      ResetCase{"AfterMemoryTest", {{0ms, "P"}, {kTicks(3), "8"}}},
                      ResetCase{"LoadingInsideARecord", {{0ms, "H:0200"}}},
                      ResetCase{"LoadingBetweenPasses", {{0ms, "H:00000001FF\r\n"}}},
                      // The digit arrives a little less than a tick before the reset, so its
                      // echo would be due just after it: the reset must cancel it.
                      ResetCase{"ProgramStillStarting", {{0ms, "P"}, {kTicks(19) + 124us + 1ms, "1"}}}),
    marlix::test::CaseName());

// --- "P" and a digit -------------------------------------------------------------------------

struct StartCase : marlix::test::NamedCase {
  char digit;
  std::string afterDigit;  // everything the board sends from the digit's arrival on
  TBoardMonitor::Mode modeAfter;
};

class ProgramStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ProgramStart, DigitEchoedOnceOneTickLate) {
  const StartCase& c = GetParam();
  TBoardMonitor monitor;
  // As the host's handshake sends them: "R", 5 ticks later "P", 3 ticks later the digit.
  const BoardTime digitAt = kTicks(8) + 7us;
  const auto out = RunMonitor(
      monitor, {{0ms, "R"}, {kTicks(5), "P"}, {digitAt, std::string(1, c.digit)}}, digitAt + kTicks(100));

  EXPECT_EQ(Text(out), "R\r\nMarlix> P" + c.afterDigit);
  const auto afterDigit = From(out, digitAt);
  ASSERT_FALSE(afterDigit.empty());
  EXPECT_EQ(afterDigit.front().byte, c.digit);
  // Nothing leaves during the tick after the digit; the echo's start bit goes out one tick
  // after the digit arrived, and it has left one character time later.
  EXPECT_GE(afterDigit.front().at, digitAt + kTick + kChar9600Floor);
  EXPECT_LE(afterDigit.front().at, digitAt + kTick + kChar9600Ceil);
  EXPECT_EQ(monitor.CurrentMode(), c.modeAfter);
  EXPECT_EQ(monitor.ProgramDigit(), c.modeAfter == TBoardMonitor::Mode::kProgram ? c.digit : '\0');
}

INSTANTIATE_TEST_SUITE_P(Monitor, ProgramStart,
                         ::testing::Values(StartCase{"Digit1", '1', "1", TBoardMonitor::Mode::kProgram},
                                           StartCase{"Digit2", '2', "2", TBoardMonitor::Mode::kProgram},
                                           StartCase{"Digit3", '3', "3", TBoardMonitor::Mode::kProgram},
                                           StartCase{"Digit8", '8', kReport, TBoardMonitor::Mode::kMonitor}),
                         marlix::test::CaseName());

TEST(Monitor, ProgramStartsOneTickAfterItsDigit) {
  TBoardMonitor monitor;
  RunMonitor(monitor, {{0ms, "P1"}}, kTick - 1ns);
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kStarting);
  RunMonitor(monitor, {}, kTick);
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kProgram);
}

TEST(Monitor, BytesBeforeTheStartDigitBelongToTheProgram) {
  // The memory test takes no input: a byte that comes while it is being started is neither
  // echoed nor seen by the monitor that follows.
  TBoardMonitor monitor;
  const auto out = RunMonitor(monitor, {{0ms, "P8"}, {1ms, "x\r"}}, kTicks(50));
  EXPECT_EQ(Text(out), "P" + kReport);
}

TEST(Monitor, MonitorWorksAgainAfterTheMemoryTest) {
  TBoardMonitor monitor;
  const auto out = RunMonitor(monitor, {{0ms, "P8"}, {kTicks(10), "ok\r"}, {kTicks(12), "P8"}}, kTicks(30));
  EXPECT_EQ(Text(out), "P" + kReport + "ok\r\nMarlix> " + "P" + kReport);
}

TEST(Monitor, ProgramsIgnoreEverythingButReset) {
  std::string allButReset;
  for (int b = 0; b < 256; ++b)
    if (b != 'R') allButReset.push_back(static_cast<char>(b));
  // The generator never answers, and the spectrum analyzer answers whole command lines only, of
  // which there is none here; their own tests show what they do with lines.
  for (const char digit : {'2', '3'}) {
    TBoardMonitor monitor;
    const auto out = RunMonitor(monitor,
                                {{0ms, std::string("P") + digit},
                                 {kTicks(2), allButReset},
                                 {kTicks(3), "P" + std::string(1, digit) + "\r\nH:00000001FF\r\nLG"},
                                 {kTicks(20), "R"},
                                 {kTicks(22), "x"}},
                                kTicks(40));
    EXPECT_EQ(Text(out), std::string("P") + digit + "R\r\nMarlix> x") << "program " << digit;
  }
}

// --- Pacing ----------------------------------------------------------------------------------

struct PacingCase : marlix::test::NamedCase {
  LineSettings settings;
  unsigned halfBits;  // bits per character on the wire, times two
};

class OutputPacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(OutputPacing, LongOutputLeavesAtTheLineRate) {
  const PacingCase& c = GetParam();
  TBoardMonitor monitor(c.settings);
  const size_t count = 1000;
  const BoardTime start = 7ms;
  const auto out = RunMonitor(monitor, {{start, std::string(count, 'a')}}, 1000s);

  ASSERT_EQ(out.size(), count);
  const int64_t denominator = 2 * int64_t{c.settings.BaudRate};
  for (size_t k = 1; k <= count; ++k) {
    const BoardTime expected = start + BoardTime(int64_t(k) * c.halfBits * 1'000'000'000 / denominator);
    ASSERT_EQ(out[k - 1].at, expected) << "byte " << k;
  }
  EXPECT_EQ(monitor.DroppedBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, OutputPacing,
    ::testing::Values(PacingCase{"Rate9600_8N1", {9600, 8, 0, 0}, 20},
                      PacingCase{"Rate1200_7E2", {1200, 7, 2, 2}, 22},
                      PacingCase{"Rate300_8O1", {300, 8, 1, 0}, 22},
                      PacingCase{"Rate110_5N1Half", {110, 5, 0, 1}, 15},
                      PacingCase{"Rate115200_8M2", {115200, 8, 3, 2}, 24},
                      PacingCase{"Rate921600_6S1", {921600, 6, 4, 0}, 18}),
    marlix::test::CaseName());

TEST(Monitor, NewRateTakesOverAfterTheCharacterOnTheWire) {
  TBoardMonitor monitor({9600, 8, 0, 0});
  auto out = RunMonitor(monitor, {{0ms, std::string(100, 'a')}}, 50500us);
  ASSERT_EQ(out.size(), 48u);  // 48 characters of 1.0417 ms have left by 50.5 ms
  ASSERT_TRUE(monitor.SetLineSettings({1200, 8, 0, 0}, 50500us));
  const auto rest = RunMonitor(monitor, {}, 10s);
  ASSERT_EQ(rest.size(), 52u);
  // The 49th character was on the wire at 9600 and finishes at that rate.
  EXPECT_EQ(rest[0].at, BoardTime(49LL * 20 * 1'000'000'000 / 19200));
  for (size_t k = 1; k < rest.size(); ++k) {
    const BoardTime gap = rest[k].at - rest[k - 1].at;
    EXPECT_GE(gap, BoardTime(8333333)) << k;
    EXPECT_LE(gap, BoardTime(8333334)) << k;
  }
}

TEST(Monitor, RefusesSettingsNoUartTakes) {
  for (const LineSettings bad : {LineSettings{0, 8, 0, 0}, LineSettings{9600, 4, 0, 0}, LineSettings{9600, 9, 0, 0},
                                 LineSettings{9600, 8, 5, 0}, LineSettings{9600, 8, 0, 3}}) {
    TBoardMonitor monitor({1200, 8, 0, 0});
    EXPECT_FALSE(monitor.SetLineSettings(bad, 0ms));
    EXPECT_EQ(monitor.Settings(), (LineSettings{1200, 8, 0, 0}));
    const auto out = RunMonitor(monitor, {{0ms, "a"}}, 1s);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].at, BoardTime(8333333));
  }
}

// --- Overflow --------------------------------------------------------------------------------

TEST(Monitor, OutputBeyondTheQueueIsDroppedAndCounted) {
  TBoardMonitor monitor;
  std::string input;
  for (int i = 0; i < 5000; ++i) input.push_back(static_cast<char>('a' + i % 26));
  const auto out = RunMonitor(monitor, {{0ms, input}, {100s, "\r"}}, 200s);
  EXPECT_EQ(Text(out), input.substr(0, UartTransmitter::kCapacity) + "\r\nMarlix> ");
  EXPECT_EQ(monitor.DroppedBytes(), 5000u - UartTransmitter::kCapacity);
}

TEST(Monitor, DropsOnlyWhatDoesNotFitWhileTheQueueDrains) {
  TBoardMonitor monitor;
  // 4096 bytes fill the queue; 10 ms later about 9 have left, so of 20 more, 9 fit.
  const auto out = RunMonitor(monitor, {{0ms, std::string(4096, 'a')}, {10ms, std::string(20, 'b')}}, 100s);
  EXPECT_EQ(Text(out), std::string(4096, 'a') + std::string(9, 'b'));
  EXPECT_EQ(monitor.DroppedBytes(), 11u);
}

TEST(Monitor, AHostHeldOffWhileTheQueueLacksRoomGetsEveryEchoOfALongPaste) {
  TBoardMonitor monitor;  // 9600 baud: the echo of this paste takes about 14 s to leave
  std::string paste;
  std::string echo;
  for (int i = 0; i < 400; ++i) {
    const std::string line = "line " + std::to_string(i) + " of a long paste";
    paste += line + "\r";
    echo += line + "\r\nMarlix> ";
  }
  std::string wire;
  size_t taken = 0;
  bool heldOff = false;
  BoardTime now{0};
  while (taken < paste.size() || monitor.NextEventTime()) {
    while (taken < paste.size() && monitor.TakesInput()) monitor.Receive(paste.substr(taken++, 1), now);
    if (taken < paste.size()) heldOff = true;
    const std::optional<BoardTime> next = monitor.NextEventTime();
    ASSERT_TRUE(next || taken == paste.size()) << "held off with nothing to send";
    if (!next) break;
    now = *next;
    monitor.AdvanceTo(now);
    wire += monitor.TakeWire();
  }
  EXPECT_TRUE(heldOff) << "the paste never outran the line";
  EXPECT_EQ(monitor.DroppedBytes(), 0u);
  EXPECT_EQ(wire, echo);
}

TEST(Monitor, ARunningProgramTakesInputWhateverTheQueueHolds) {
  TBoardMonitor monitor;
  RunMonitor(monitor, {{0ms, std::string(4000, 'a')}}, 1ms);
  EXPECT_FALSE(monitor.TakesInput()) << "in the monitor with the queue nearly full";
  RunMonitor(monitor, {{2ms, "P1"}}, 3ms);
  ASSERT_GT(monitor.PendingOutput() + TBoardMonitor::kLongestAnswer, UartTransmitter::kCapacity);
  EXPECT_TRUE(monitor.TakesInput()) << "starting a program: its input is held for it";
}

TEST(Monitor, IdleBoardHasNothingScheduled) {
  TBoardMonitor monitor;
  EXPECT_FALSE(monitor.NextEventTime());
  RunMonitor(monitor, {{0ms, "RP1"}}, 1s);
  EXPECT_FALSE(monitor.NextEventTime()) << "a running program with nothing to do schedules nothing";
}

}  // namespace
}  // namespace marlix::board
