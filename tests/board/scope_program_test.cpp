// The oscilloscope program on the monitor, on virtual time: its start, which lines it answers,
// the frames' text, pacing and waiting for room, the signals it samples, and triggering.

#include "scope_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board_monitor.h"
#include "frame_text.h"
#include "monitor_run.h"
#include "named_case.h"

namespace marlix::board {
namespace {

constexpr double kHalfSqrt2 = std::numbers::sqrt2 / 2;
using namespace std::chrono_literals;
using test::Arrival;
using test::Departure;
using test::Frames;
using test::From;
using test::IsFrame;
using test::kFrameBytes;
using test::RunMonitor;
using test::Text;

constexpr BoardTime kTicks(int n) { return n * kTick; }
constexpr size_t kSamples = test::kFrameValues;
const std::string kInitialLine = "P00000001000940250001";
const std::string kPrompt = "R\r\nMarlix> ";

/** A command line as the host writes it: five fields of four upper-case hex digits. */
std::string Line(int level, int slope, int sweepField, int inputWord, int autoTrigger) {
  char text[32];
  std::snprintf(text, sizeof text, "P%04X%04X%04X%04X%04X", static_cast<unsigned>(level) & 0xFFFF,
                static_cast<unsigned>(slope), static_cast<unsigned>(sweepField), static_cast<unsigned>(inputWord),
                static_cast<unsigned>(autoTrigger));
  return text;
}

int InputWord(int gainCode, int input) { return 0x4000 | gainCode << 3 | input; }

/** Rising trigger at 0, auto on, 1 ms a division. */
std::string LineFor(int input, int gainCode) { return Line(0, 1, 0, InputWord(gainCode, input), 1); }

std::vector<int16_t> Samples(std::string_view frame) { return test::Values(frame); }

std::string RunScope(TBoardMonitor& monitor, std::vector<Arrival> arrivals, BoardTime until) {
  return test::RunProgram(monitor, '1', std::move(arrivals), until);
}

/** The one frame the scope answers a line with, as samples. */
std::vector<int16_t> FrameOf(TBoardMonitor& monitor, const std::string& line) {
  const std::vector<std::string> frames = Frames(RunScope(monitor, {{kTicks(3), line}}, 10s));
  if (frames.size() != 1) {
    ADD_FAILURE() << frames.size() << " frames for " << line;
    return std::vector<int16_t>(kSamples, 0);
  }
  return Samples(frames[0]);
}

/** Indices i where the samples go from below level to level or above. */
std::vector<size_t> RisingCrossings(const std::vector<int16_t>& s, int level = 0) {
  std::vector<size_t> at;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i - 1] < level && s[i] >= level) at.push_back(i);
  return at;
}

// --- Start and the lines it answers ----------------------------------------------------------

struct StartCase : marlix::test::NamedCase {
  std::optional<BoardTime> lineAfterDigit;  // when the line comes, after the digit arrived
};

class ScopeStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ScopeStart, DigitOnceThenNothingButTheFrame) {
  TBoardMonitor monitor;
  // As the host's handshake sends them: "R", 5 ticks later "P", 3 ticks later the digit.
  const BoardTime digitAt = kTicks(8) + 7us;
  std::vector<Arrival> arrivals = {{0ms, "R"}, {kTicks(5), "P"}, {digitAt, "1"}};
  if (GetParam().lineAfterDigit) arrivals.push_back({digitAt + *GetParam().lineAfterDigit, kInitialLine});
  const std::string text = Text(RunMonitor(monitor, arrivals, 60s));

  const std::string start = kPrompt + "P1";
  ASSERT_EQ(text.substr(0, start.size()), start);
  const std::string rest = text.substr(start.size());
  if (GetParam().lineAfterDigit) {
    EXPECT_TRUE(IsFrame(rest)) << rest.size() << " bytes: " << rest.substr(0, 40);
  } else {
    EXPECT_EQ(rest, "");
  }
  EXPECT_FALSE(monitor.NextEventTime()) << "a scope with nothing to answer schedules nothing";
  EXPECT_EQ(monitor.ProgramDigit(), '1');
}

INSTANTIATE_TEST_SUITE_P(Scope, ScopeStart,
                         ::testing::Values(StartCase{"NoLine", std::nullopt},
                                           StartCase{"LineBeforeTheDigitLeft", 1ms},
                                           StartCase{"LineRightAfterTheDigit", kTick + 2ms},
                                           StartCase{"LineMuchLater", 5s}),
                         marlix::test::CaseName());

struct AnswerCase : marlix::test::NamedCase {
  std::string input;
  size_t frames;
};

class ScopeAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ScopeAnswers, WholeFramesForWholeLinesOnly) {
  TBoardMonitor monitor;
  const std::string text = RunScope(monitor, {{kTicks(3), GetParam().input}}, 60s);
  EXPECT_EQ(text.size(), GetParam().frames * kFrameBytes);
  EXPECT_EQ(Frames(text).size(), GetParam().frames);
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kProgram);
}

INSTANTIATE_TEST_SUITE_P(
    Scope, ScopeAnswers,
    ::testing::Values(AnswerCase{"InitialLine", kInitialLine, 1},
                      AnswerCase{"LowerCaseDigits", "Pfc180000270f40370000", 1},
                      AnswerCase{"PartialLine", "P0000000100094025000", 0},
                      AnswerCase{"GarbageInTheLine", "P0000000100 0940250001", 0},
                      AnswerCase{"GeneratorLine", "P4000400000000000", 0},
                      AnswerCase{"PRestartsTheLine", "P000000P00000001000940250001", 1},
                      AnswerCase{"NoiseAround", "\r\nhello\x01\xff" + kInitialLine + "\r\nQ", 1},
                      AnswerCase{"SecondLineWhileTheFrameGoesOut", kInitialLine + kInitialLine, 1}),
    marlix::test::CaseName());

struct ResetCase : marlix::test::NamedCase {
  std::vector<std::string> lines;  // sent at once, a little after the start
  BoardTime resetAfter;            // after the lines, between two bytes of a frame
};

class ScopeReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ScopeReset, BackToTheMonitor) {
  const ResetCase& c = GetParam();
  TBoardMonitor monitor;
  const BoardTime linesAt = kTicks(3);
  const BoardTime resetAt = linesAt + c.resetAfter;
  std::string lines;
  for (const std::string& line : c.lines) lines += line;
  const auto out = RunMonitor(monitor,
                              {{0ms, "P1"}, {linesAt, lines}, {resetAt, "R"}, {resetAt + 20s, "\r" + kInitialLine}},
                              resetAt + 60s);
  // The monitor answers the reset at once, drops the program's output but for the byte on the
  // wire, and then echoes a command line like any text.
  const std::string after = Text(From(out, resetAt));
  const std::string expected = kPrompt + "\r\nMarlix> " + kInitialLine;
  EXPECT_TRUE(after == expected || (after.size() == expected.size() + 1 && after.substr(1) == expected)) << after;
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kMonitor);
  EXPECT_FALSE(monitor.NextEventTime());
}

INSTANTIATE_TEST_SUITE_P(Scope, ScopeReset,
                         ::testing::Values(ResetCase{"BeforeAnyLine", {}, 1s},
                                           ResetCase{"AfterAFrame", {kInitialLine}, 3s},
                                           ResetCase{"DuringAFrame", {kInitialLine}, 1s + 300us},
                                           ResetCase{"WhileFramesWait", {kInitialLine, kInitialLine, kInitialLine},
                                                     1s + 300us}),
                         marlix::test::CaseName());

// --- Pacing and room -------------------------------------------------------------------------

struct PacingCase : marlix::test::NamedCase {
  LineSettings settings;
  unsigned halfBits;  // bits per character on the wire, times two
};

class ScopePacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(ScopePacing, FrameLeavesAtTheLineRate) {
  const PacingCase& c = GetParam();
  TBoardMonitor monitor(c.settings);
  const BoardTime lineAt = kTicks(5);
  const auto out = From(RunMonitor(monitor, {{0ms, "P1"}, {lineAt, kInitialLine}}, 1000s), lineAt);
  ASSERT_EQ(out.size(), kFrameBytes);
  EXPECT_TRUE(IsFrame(Text(out)));
  // Byte k has left k character times after the line's last byte arrived, to the nanosecond
  // that the carried remainder of the echoes before may add.
  const int64_t denominator = 2 * int64_t{c.settings.BaudRate};
  for (size_t k = 1; k <= out.size(); ++k) {
    const BoardTime expected = lineAt + BoardTime(int64_t(k) * c.halfBits * 1'000'000'000 / denominator);
    ASSERT_LE(std::abs((out[k - 1].at - expected).count()), 1) << "byte " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Scope, ScopePacing,
                         ::testing::Values(PacingCase{"Rate9600_8N1", {9600, 8, 0, 0}, 20},
                                           PacingCase{"Rate115200_8N1", {115200, 8, 0, 0}, 20},
                                           PacingCase{"Rate1200_7E2", {1200, 7, 2, 2}, 22}),
                         marlix::test::CaseName());

struct RoomCase : marlix::test::NamedCase {
  size_t lines;  // sent at once
  size_t frames;
};

class ScopeRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(ScopeRoom, OneFrameAtATimeGoesOutWhole) {
  const RoomCase& c = GetParam();
  TBoardMonitor monitor;
  std::string lines;
  for (size_t i = 0; i < c.lines; ++i) lines += kInitialLine;
  const BoardTime linesAt = kTicks(5);
  const auto out = From(RunMonitor(monitor, {{0ms, "P1"}, {linesAt, lines}}, 1000s), linesAt);
  EXPECT_EQ(Frames(Text(out)).size(), c.frames);
  EXPECT_EQ(out.size(), c.frames * kFrameBytes);
  EXPECT_EQ(monitor.DroppedBytes(), 0u);
  EXPECT_FALSE(monitor.NextEventTime()) << "nothing left scheduled once every frame is out";
  // A waiting frame follows as soon as there is room: the line never idles between frames.
  ASSERT_FALSE(out.empty());
  const BoardTime busy = BoardTime(int64_t(c.frames * kFrameBytes) * 20 * 1'000'000'000 / 19200);
  EXPECT_LE(out.back().at, linesAt + busy + 1ms);
}

INSTANTIATE_TEST_SUITE_P(Scope, ScopeRoom,
                         ::testing::Values(RoomCase{"One", 1, 1}, RoomCase{"TwoAtOnce", 2, 1},
                                           RoomCase{"FortyAtOnce", 40, 1}),
                         marlix::test::CaseName());

TEST(Scope, ALineAfterTheFrameIsOutIsAnsweredAtTheNewRate) {
  // A line that comes while a frame goes out is ignored; once the frame is out, the next line
  // is answered, paced at whatever rate the line has then.
  TBoardMonitor monitor({115200, 8, 0, 0});
  const BoardTime linesAt = kTicks(5);
  auto out = RunMonitor(monitor, {{0ms, "P1"}, {linesAt, kInitialLine}, {linesAt + 1ms, kInitialLine}}, 10s);
  ASSERT_TRUE(monitor.SetLineSettings({1200, 8, 0, 0}, 10s));
  const auto rest = RunMonitor(monitor, {{10s + 1ms, kInitialLine}}, 1000s);
  EXPECT_EQ(Frames(Text(From(out, linesAt))).size(), 1u);
  ASSERT_EQ(Frames(Text(rest)).size(), 1u);
  // 2049 characters of 10 bits at 1200 baud: a little over 17 seconds.
  ASSERT_FALSE(rest.empty());
  EXPECT_GE(rest.back().at - rest.front().at, 17s);
  EXPECT_EQ(monitor.DroppedBytes(), 0u);
}

// --- The samples -----------------------------------------------------------------------------

TEST(Scope, Recv1SineAtOneMsAndPointFourVoltsADivision) {
  TBoardMonitor monitor;
  const std::vector<int16_t> s = FrameOf(monitor, LineFor(TBoardSignals::kRecv1, 4));
  // 0.5 V peak at 0.4 V a division is 1.25 divisions of 75 pixels of 218: 20437.5. The
  // samples fall within 1/128 of a cycle of the crests, 0.03 % below them at most.
  const auto [min, max] = std::minmax_element(s.begin(), s.end());
  EXPECT_GE(*max, 20425);
  EXPECT_LE(*max, 20438);
  EXPECT_LE(*min, -20425);
  EXPECT_GE(*min, -20438);
  // 64 samples a millisecond: 64 samples a cycle of 1 kHz.
  const std::vector<size_t> crossings = RisingCrossings(s);
  ASSERT_GE(crossings.size(), 7u);
  for (size_t i = 1; i < crossings.size(); ++i) EXPECT_EQ(crossings[i] - crossings[i - 1], 64u) << i;
}

struct PeriodCase : marlix::test::NamedCase {
  int input;
  int sweepField;  // milliseconds a division, less one
  double samplesPerCycle;
};

class ScopeSweep : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(ScopeSweep, SixtyFourSamplesADivision) {
  const PeriodCase& c = GetParam();
  TBoardMonitor monitor;
  // Triggered on the falling slope, so that the rising crossings lie inside the frame.
  const std::vector<int16_t> s = FrameOf(monitor, Line(0, 0, c.sweepField, InputWord(4, c.input), 1));
  const std::vector<size_t> crossings = RisingCrossings(s);
  ASSERT_GE(crossings.size(), 2u);
  const double period =
      static_cast<double>(crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
  EXPECT_NEAR(period, c.samplesPerCycle, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Scope, ScopeSweep,
    ::testing::Values(PeriodCase{"Recv1At1ms", TBoardSignals::kRecv1, 0, 64},
                      PeriodCase{"Recv1At2ms", TBoardSignals::kRecv1, 1, 32},
                      PeriodCase{"Recv1At5ms", TBoardSignals::kRecv1, 4, 12.8},
                      PeriodCase{"Recv2At1ms", TBoardSignals::kRecv2, 0, 256},
                      PeriodCase{"Aux2At100ms", TBoardSignals::kAux2, 99, 128}),
    marlix::test::CaseName());

struct GainCase : marlix::test::NamedCase {
  int inputWord;
  int16_t sample;  // of the steady +0.5 V
};

class ScopeGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(ScopeGain, SteadyInputScaledByTheGainCode) {
  TBoardMonitor monitor;
  const std::vector<int16_t> s = FrameOf(monitor, Line(0, 1, 9, GetParam().inputWord, 1));
  EXPECT_EQ(s, std::vector<int16_t>(kSamples, GetParam().sample));
}

INSTANTIATE_TEST_SUITE_P(
    Scope, ScopeGain,
    ::testing::Values(GainCase{"Code0", InputWord(0, 2), 1277},      // 6.4 V/div
                      GainCase{"Code2", InputWord(2, 2), 5109},      // 1.6 V/div
                      GainCase{"Step1Code3", InputWord(3, 2), 10219},   // 0.8 V/div
                      GainCase{"Step2Code4", InputWord(4, 2), 20438},   // 0.4 V/div
                      GainCase{"Step4Code5", InputWord(5, 2), 32767},   // 0.2 V/div, beyond the top
                      GainCase{"OtherBitsNotRead", 0xBFC0 | 4 << 3 | 2, 20438},
                      GainCase{"SilentInput", InputWord(7, 3), 0}),
    marlix::test::CaseName());

TEST(Scope, SamplesClampedAtBothEnds) {
  // +-0.5 V at 0.05 V a division is ten divisions: off the scale both ways.
  TBoardMonitor monitor;
  const std::vector<int16_t> s = FrameOf(monitor, LineFor(TBoardSignals::kRecv2, 7));
  EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 32767 || v == -32768; }));
  EXPECT_EQ(std::count(s.begin(), s.end(), 32767), 256);
}

TEST(Scope, NoiseOnAux1) {
  TBoardMonitor monitor;
  const std::vector<int16_t> s = FrameOf(monitor, LineFor(TBoardSignals::kAux1, 4));
  // Within +-0.3 V (12262 at 0.4 V a division), and no two neighbours alike.
  const auto [min, max] = std::minmax_element(s.begin(), s.end());
  EXPECT_LE(*max, 12263);
  EXPECT_GE(*min, -12263);
  EXPECT_GT(*max - *min, 12262) << "noise fills most of its range in 512 samples";
  EXPECT_EQ(std::adjacent_find(s.begin(), s.end()), s.end());
}

// --- Triggering ------------------------------------------------------------------------------

struct TriggerCase : marlix::test::NamedCase {
  int level;
  int slope;
};

class ScopeTrigger : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(ScopeTrigger, SineFrameStartsAtTheCrossing) {
  const TriggerCase& c = GetParam();
  // 1 kHz of 20437.5 at 64 samples a cycle moves at most 2006 from one sample to the next.
  constexpr int kStep = 2010;
  for (const BoardTime lineAt : {kTicks(3), kTicks(3) + 137us, kTicks(3) + 611us}) {
    TBoardMonitor monitor;
    const auto frames =
        Frames(RunScope(monitor, {{lineAt, Line(c.level, c.slope, 0, InputWord(4, TBoardSignals::kRecv1), 0)}}, 10s));
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<int16_t> s = Samples(frames[0]);
    if (c.slope == 1) {
      EXPECT_GE(s[0], c.level);
      EXPECT_LT(s[0], c.level + kStep);
      EXPECT_GT(s[1], s[0]);
    } else {
      EXPECT_LE(s[0], c.level);
      EXPECT_GT(s[0], c.level - kStep);
      EXPECT_LT(s[1], s[0]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scope, ScopeTrigger,
                         ::testing::Values(TriggerCase{"RisingAtZero", 0, 1}, TriggerCase{"FallingAtZero", 0, 0},
                                           TriggerCase{"RisingHigh", 15000, 1}, TriggerCase{"FallingLow", -15000, 0},
                                           TriggerCase{"RisingLow", -19000, 1}),
                         marlix::test::CaseName());

TEST(Scope, SquareFrameStartsAtItsEdge) {
  for (const int slope : {1, 0}) {
    TBoardMonitor monitor;
    const std::vector<int16_t> s = FrameOf(monitor, Line(0, slope, 0, InputWord(4, TBoardSignals::kRecv2), 1));
    // 250 Hz at 64 kHz: 128 samples high, then 128 low, from the edge on.
    const int16_t first = slope == 1 ? 20438 : -20438;
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(s[i], i < 128 ? first : -first) << "slope " << slope << " sample " << i;
  }
}

struct FreeRunCase : marlix::test::NamedCase {
  std::string line;  // 1 kHz on "Recv 1", 1 ms a division
  bool triggered;
};

class ScopeFreeRun : public ::testing::TestWithParam<FreeRunCase> {};

TEST_P(ScopeFreeRun, UntriggeredTraceMovesTriggeredStandsStill) {
  TBoardMonitor monitor;
  // The second line comes a whole number of cycles and a quarter after the first.
  const std::string text =
      RunScope(monitor, {{100ms, GetParam().line}, {3000ms + 250us, GetParam().line}}, 20s);
  const auto frames = Frames(text);
  ASSERT_EQ(frames.size(), 2u);
  const std::vector<int16_t> a = Samples(frames[0]);
  const std::vector<int16_t> b = Samples(frames[1]);
  if (GetParam().triggered) {
    for (size_t i = 0; i < kSamples; ++i) ASSERT_NEAR(a[i], b[i], 2010) << i;
  } else {
    // Taken where the signal is when the line comes: at a rising zero, then at the crest.
    EXPECT_NEAR(a[0], 0, 10);
    EXPECT_NEAR(b[0], 20438, 10);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scope, ScopeFreeRun,
    ::testing::Values(FreeRunCase{"AutoLevelNeverReached", Line(32000, 1, 0, InputWord(4, 5), 1), false},
                      FreeRunCase{"NoAutoStillAnswers", Line(32000, 1, 0, InputWord(4, 5), 0), false},
                      FreeRunCase{"NoAutoFallingNeverReached", Line(-32000, 0, 0, InputWord(4, 5), 0), false},
                      FreeRunCase{"Triggered", Line(0, 1, 0, InputWord(4, 5), 0), true}),
    marlix::test::CaseName());

TEST(Scope, SilentInputWithoutAutoTriggerStillAnswers) {
  TBoardMonitor monitor;
  EXPECT_EQ(FrameOf(monitor, Line(0, 1, 9999, InputWord(4, TBoardSignals::kJp203_12), 0)),
            std::vector<int16_t>(kSamples, 0));
}

// --- The loop inputs -------------------------------------------------------------------------

struct LoopCase : marlix::test::NamedCase {
  int waveform;
  double eighths[4];  // the value at 1/8, 3/8, 5/8 and 7/8 of a cycle, in units of the peak
};

class ScopeLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(ScopeLoop, LoopInputsFollowTheGenerator) {
  const LoopCase& c = GetParam();
  for (const int input : {TBoardSignals::kLoopT1, TBoardSignals::kLoopT2}) {
    TBoardMonitor monitor;
    const std::string line = LineFor(input, 3);  // 0.8 V a division
    const BoardTime secondAt = 5s;
    // The first frame shows the generator as it is at power-on: 1 kHz sine, 2.25 V-pp.
    auto out = RunMonitor(monitor, {{0ms, "P1"}, {kTicks(3), line}}, secondAt);
    auto frames = Frames(Text(From(out, kTicks(3))));
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<int16_t> before = Samples(frames[0]);
    // 1.125 V at 0.8 V a division: 22992 at the crest, a quarter cycle after the trigger.
    EXPECT_NEAR(before[16], 22992, 230);
    EXPECT_NEAR(before[48], -22992, 230);

    ASSERT_TRUE(monitor.Signals().SetGenerator(c.waveform, 1.6, 500.0));
    out = RunMonitor(monitor, {{secondAt, line}}, secondAt + 10s);
    frames = Frames(Text(out));
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<int16_t> s = Samples(frames[0]);
    // 0.8 V peak is one division, 16350; 500 Hz is 128 samples a cycle. The trigger puts the
    // rising zero within a sample of the frame's start, which moves the values by 5 % of the
    // peak at most.
    for (const size_t cycle : {0u, 2u}) {
      for (size_t k = 0; k < 4; ++k) {
        const size_t i = cycle * 128 + (2 * k + 1) * 16;
        EXPECT_NEAR(s[i], c.eighths[k] * 16350, 820) << "input " << input << " sample " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scope, ScopeLoop,
                         ::testing::Values(LoopCase{"Sine", 0, {kHalfSqrt2, kHalfSqrt2, -kHalfSqrt2, -kHalfSqrt2}},
                                           LoopCase{"Triangle", 1, {0.5, 0.5, -0.5, -0.5}},
                                           LoopCase{"Square", 2, {1, 1, -1, -1}},
                                           LoopCase{"Sawtooth", 3, {0.25, 0.75, -0.75, -0.25}}),
                         marlix::test::CaseName());

}  // namespace
}  // namespace marlix::board
