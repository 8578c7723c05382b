// The function generator program on the monitor, on virtual time: which lines set the
// generator and to what, that it sends nothing, and that the other instruments see its signal
// on the loop inputs after it has ended.

#include "generator_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "board_monitor.h"
#include "frame_text.h"
#include "monitor_run.h"
#include "named_case.h"

namespace marlix::board {
namespace {

using namespace std::chrono_literals;
using test::RunMonitor;
using test::RunProgram;
using test::Text;

constexpr BoardTime kTicks(int n) { return n * kTick; }
const std::string kReset = "R\r\nMarlix> ";
// 14577 steps of 0.1372 mV: 2.00 V-pp; 4243 steps of 0.235687 Hz: 1000.0 Hz; square.
const std::string kSquare1kHz2Vpp = "P38F1109300020000";

struct LineCase : marlix::test::NamedCase {
  BoardTime at;  // after "P3" at time 0
  std::string input;
  GeneratorSettings expected;
};

class GeneratorLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(GeneratorLines, WholeLinesSetTheLoopSignal) {
  const LineCase& c = GetParam();
  TBoardMonitor monitor;
  EXPECT_EQ(RunProgram(monitor, '3', {{c.at, c.input}}, 10s), "") << "the generator sends nothing";
  const GeneratorSettings& g = monitor.Signals().Generator();
  EXPECT_EQ(g.waveform, c.expected.waveform);
  EXPECT_NEAR(g.amplitudeVpp, c.expected.amplitudeVpp, 1e-6);
  EXPECT_NEAR(g.frequencyHz, c.expected.frequencyHz, 1e-4);
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kProgram);
}

const GeneratorSettings kPowerOn{};

INSTANTIATE_TEST_SUITE_P(
    Generator, GeneratorLines,
    ::testing::Values(
        // The dialog's first line: " 2.25 V-pp", "3861.5 Hz.", sine.
        LineCase{"DialogAfterSetUp", kTicks(3), "P4000400000000000", {0, 2.2478848, 3861.495808}},
        LineCase{"HeldWhileStarting", 1ms, "P4000400000000000", {0, 2.2478848, 3861.495808}},
        LineCase{"Triangle", kTicks(3), "P2000600000010000", {1, 1.1239424, 5792.243712}},
        LineCase{"SquareAtTheTops", kTicks(3), "P7FFF780000020000", {2, 4.4956324, 7240.30464}},
        // Both words unsigned, either case of digits.
        LineCase{"SawtoothFullWords", kTicks(3), "Pffff008000030000", {3, 8.991402, 30.167936}},
        LineCase{"LastLineWins", kTicks(3), "P4000400000000000" + kSquare1kHz2Vpp, {2, 1.9999644, 1000.019941}},
        LineCase{"FourthFieldNotRead", kTicks(3), "P000100010001FFFF", {1, 0.0001372, 0.235687}},
        // Lines it does not understand change nothing.
        LineCase{"PartialLine", kTicks(3), "P400040000000000", kPowerOn},
        LineCase{"GarbageInTheLine", kTicks(3), "P40004000\r0000000", kPowerOn},
        LineCase{"UnknownWaveform", kTicks(3), "P4000400000040000", kPowerOn},
        LineCase{"ScopeLine", kTicks(3), "P00000001000940250001", kPowerOn},
        LineCase{"NotALine", kTicks(3), "hello\r\n\x01\xffQ", kPowerOn},
        LineCase{"PartialAfterAWholeOne", kTicks(3), kSquare1kHz2Vpp + "P1234", {2, 1.9999644, 1000.019941}}),
    marlix::test::CaseName());

/** The rising zero crossings of a scope frame's samples. */
std::vector<size_t> RisingCrossings(const std::vector<int16_t>& s) {
  std::vector<size_t> at;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i - 1] < 0 && s[i] >= 0) at.push_back(i);
  return at;
}

/** Starts the program of digit from the monitor at time at, sends the line a little later and
    returns the one frame that answers it, or fails. */
std::string FrameAfter(TBoardMonitor& monitor, BoardTime at, char digit, const std::string& line) {
  const std::string start = {'P', digit};
  const std::string text = Text(RunMonitor(monitor, {{at, start}, {at + kTicks(3), line}}, at + 10s));
  if (text.size() != start.size() + test::kFrameBytes || text.rfind(start, 0) != 0) {
    ADD_FAILURE() << "not the start and one frame: " << text.substr(0, 40);
    return {};
  }
  const std::string frame = text.substr(start.size());
  EXPECT_TRUE(test::IsFrame(frame));
  return frame;
}

TEST(Generator, SettingsStayForTheOtherInstrumentsAfterReset) {
  TBoardMonitor monitor;
  const std::string text = Text(RunMonitor(monitor, {{0ms, "P3"}, {kTicks(3), kSquare1kHz2Vpp}, {kTicks(5), "R"}}, 1s));
  EXPECT_EQ(text, "P3" + kReset);

  // The oscilloscope on "Loop T1" at 1 ms and 0.8 V a division: 64 samples a cycle of 1 kHz,
  // 1 V at 1.25 divisions of 75 pixels of 218 units.
  const std::vector<int16_t> s = test::Values(FrameAfter(monitor, 1s, '1', "P000000010000401E0001"));
  ASSERT_EQ(s.size(), 512u);
  EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return std::abs(std::abs(v) - 20437) <= 1; }));
  const std::vector<size_t> crossings = RisingCrossings(s);
  ASSERT_GE(crossings.size(), 7u);
  for (size_t i = 1; i < crossings.size(); ++i) {
    EXPECT_GE(crossings[i] - crossings[i - 1], 63u) << i;
    EXPECT_LE(crossings[i] - crossings[i - 1], 65u) << i;
  }
  EXPECT_EQ(Text(RunMonitor(monitor, {{20s, "R"}}, 21s)), kReset);

  // The spectrum analyzer on "Loop T2" at 390 Hz and 0.8 V a division: the square's odd
  // harmonics, 4/pi V at 1 kHz (bin 82), a third of that at 3 kHz (bin 246), none at 2 kHz.
  const std::vector<int16_t> parts = test::Values(FrameAfter(monitor, 21s, '2', "P00000001000940240001"));
  ASSERT_EQ(parts.size(), 512u);
  const auto bin = [&](size_t k) { return std::abs(std::complex<double>(parts[2 * k], parts[2 * k + 1])); };
  const double first = bin(82);
  EXPECT_NEAR(first, 4 / std::numbers::pi / 0.8 * 8175, 0.02 * first);
  for (size_t k = 0; k < 256; ++k) ASSERT_LE(bin(k), first) << k;
  for (size_t k = 240; k < 256; ++k) {
    if (k != 246) {
      ASSERT_LT(bin(k), bin(246)) << k;
    }
  }
  EXPECT_NEAR(bin(246) / first, 0.32, 0.02);  // a third, less the window's loss a sixth of a bin off
  EXPECT_LT(bin(164), 0.01 * first);
}

}  // namespace
}  // namespace marlix::board
