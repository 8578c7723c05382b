// The spectrum analyzer program on the monitor, on virtual time: which lines it answers, the
// frames' text, where a signal's peak falls for the span, its size for the gain, and that
// successive frames analyse successive stretches of the signal.

#include "spectrum_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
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
using test::Frames;
using test::kFrameBytes;
using test::RunProgram;

constexpr BoardTime kTicks(int n) { return n * kTick; }
constexpr size_t kBins = 256;
const std::string kInitialLine = "P00000001000940250001";  // span step 10, "Recv 1", 0.8 V/div

int InputWord(int gainCode, int input) { return 0x4000 | gainCode << 3 | input; }

/** A command line as the host writes it: 0, 1, span step less one, input word, 1. */
std::string Line(int spanStep, int inputWord) {
  char text[32];
  std::snprintf(text, sizeof text, "P00000001%04X%04X0001", static_cast<unsigned>(spanStep - 1),
                static_cast<unsigned>(inputWord));
  return text;
}

using Bins = std::vector<std::complex<double>>;

Bins BinsOf(const std::string& frame) {
  const std::vector<int16_t> parts = test::Values(frame);
  Bins bins;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) bins.emplace_back(parts[i], parts[i + 1]);
  return bins;
}

/** The frames the program answers the arrivals with, as bins. */
std::vector<Bins> SpectraOf(TBoardMonitor& monitor, const std::vector<test::Arrival>& arrivals) {
  std::vector<Bins> spectra;
  for (const std::string& frame : Frames(RunProgram(monitor, '2', arrivals, 60s))) spectra.push_back(BinsOf(frame));
  return spectra;
}

Bins SpectrumOf(const std::string& line) {
  TBoardMonitor monitor;
  const std::vector<Bins> spectra = SpectraOf(monitor, {{kTicks(3), line}});
  if (spectra.size() != 1) {
    ADD_FAILURE() << spectra.size() << " frames for " << line;
    return Bins(kBins);
  }
  return spectra[0];
}

size_t PeakBin(const Bins& bins) {
  return static_cast<size_t>(std::max_element(bins.begin(), bins.end(),
                                              [](auto a, auto b) { return std::abs(a) < std::abs(b); }) -
                             bins.begin());
}

// --- The lines it answers and the frame's text -----------------------------------------------

struct AnswerCase : marlix::test::NamedCase {
  std::string input;
  size_t frames;
};

class SpectrumAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SpectrumAnswers, WholeFramesForWholeLinesOnly) {
  TBoardMonitor monitor;
  const std::string text = RunProgram(monitor, '2', {{kTicks(3), GetParam().input}}, 200s);
  // Frames() fails the test on any piece that is not 2048 upper-case hex digits and "Q".
  EXPECT_EQ(Frames(text).size(), GetParam().frames);
  EXPECT_EQ(text.size(), GetParam().frames * kFrameBytes);
  EXPECT_EQ(monitor.DroppedBytes(), 0u);
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kProgram);
  EXPECT_FALSE(monitor.NextEventTime()) << "nothing left scheduled once every frame is out";
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Spectrum, SpectrumAnswers,
    ::testing::Values(AnswerCase{"InitialLine", kInitialLine, 1},
                      AnswerCase{"NarrowestSpanOnRecv2", "P00000001270F40370001", 1},
                      AnswerCase{"LowerCaseAndWidestField", "Pffffffffffffffffffff", 1},
                      AnswerCase{"PartialLine", "P0000000100094025000", 0},
                      AnswerCase{"GarbageInTheLine", "P000000010009\r40250001", 0},
                      AnswerCase{"GeneratorLine", "P4000400000000000", 0},
                      AnswerCase{"PRestartsTheLine", "P0000P00000001000940250001", 1},
                      AnswerCase{"NoiseAround", "\r\nx\x01\xff" + kInitialLine + "Q\r\n", 1},
                      AnswerCase{"SecondLineWhileTheFrameGoesOut", kInitialLine + kInitialLine, 1},
                      AnswerCase{"FortyLinesAtOnce", Repeat(kInitialLine, 40), 1}),
    marlix::test::CaseName());

TEST(Spectrum, StartDigitIsAllItSendsBeforeALine) {
  TBoardMonitor monitor;
  EXPECT_EQ(RunProgram(monitor, '2', {}, 10s), "");
  EXPECT_EQ(monitor.ProgramDigit(), '2');
  EXPECT_FALSE(monitor.NextEventTime());
}

// --- Where the peak falls --------------------------------------------------------------------

struct SpanCase : marlix::test::NamedCase {
  int spanStep;
  size_t bin;  // nearest 1 kHz: 1000 Hz / (3900 / spanStep * 8 / 256 Hz)
};

class SpectrumSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpectrumSpan, Recv1SinePeaksAtTheBinOfOneKilohertz) {
  const Bins bins = SpectrumOf(Line(GetParam().spanStep, InputWord(4, TBoardSignals::kRecv1)));
  const size_t k = GetParam().bin;
  ASSERT_EQ(PeakBin(bins), k);
  const double peak = std::abs(bins[k]);
  // 0.5 V peak at 0.8 V a division: 0.625 divisions of 8175 units. 1 kHz lies within a fifth
  // of a bin of k, which costs the window's main lobe 3 % at most.
  EXPECT_GE(peak, 0.97 * 5109.4);
  EXPECT_LE(peak, 5110.0);
  // The Hann window's main lobe takes the bins within two of the frequency; its side lobes
  // fall fast.
  const double at = 1000.0 / (3900.0 / GetParam().spanStep * 8 / 256);
  for (size_t i = 0; i < kBins; ++i) {
    const double distance = std::abs(static_cast<double>(i) - at);
    const double limit = distance < 2 ? 1.0 : distance < 3.5 ? 0.03 : 0.01;
    ASSERT_LE(std::abs(bins[i]), limit * 5109.4) << "bin " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Spectrum, SpectrumSpan,
                         ::testing::Values(SpanCase{"Step1At3900HzADivision", 1, 8},
                                           SpanCase{"Step5At780HzADivision", 5, 41},
                                           SpanCase{"Step10At390HzADivision", 10, 82},
                                           SpanCase{"Step20At195HzADivision", 20, 164}),
                         marlix::test::CaseName());

TEST(Spectrum, FrequenciesBeyondTheSpanDoNotFoldBackIntoIt) {
  // 1 kHz lies at bin 410 at span step 50 (2.4375 Hz a bin), and at 82051 at 10000, where the
  // frame's samples are 49.92 Hz apart.
  for (const int spanStep : {50, 10000}) {
    const Bins bins = SpectrumOf(Line(spanStep, InputWord(4, TBoardSignals::kRecv1)));
    for (size_t i = 0; i < kBins; ++i) ASSERT_LT(std::abs(bins[i]), 3.0) << "span step " << spanStep << " bin " << i;
  }
}

// --- Steady inputs and the gain --------------------------------------------------------------

struct SteadyCase : marlix::test::NamedCase {
  int inputWord;
  double bin0;  // the real parts of bins 0 and 1; everything else is 0
  double bin1;
};

class SpectrumSteady : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(SpectrumSteady, SteadyVoltageAtBinZero) {
  const Bins bins = SpectrumOf(Line(10, GetParam().inputWord));
  // Each part is rounded to the nearest unit, a half either way.
  EXPECT_NEAR(bins[0].real(), GetParam().bin0, 0.51);
  EXPECT_NEAR(bins[1].real(), GetParam().bin1, 0.51);
  EXPECT_EQ(bins[0].imag(), 0);
  EXPECT_EQ(bins[1].imag(), 0);
  for (size_t i = 2; i < kBins; ++i) ASSERT_EQ(bins[i], std::complex<double>()) << "bin " << i;
}

// +0.5 V on "JP203-14" shows at bin 0 as twice 0.5 V against the volts per division, in units
// of 8175 a division, and at bin 1 as minus half of that.
INSTANTIATE_TEST_SUITE_P(
    Spectrum, SpectrumSteady,
    ::testing::Values(SteadyCase{"At1Point6VoltsADivision", InputWord(3, TBoardSignals::kJp203_14), 5109.375,
                                 -2554.6875},
                      SteadyCase{"At0Point8VoltsADivision", InputWord(4, TBoardSignals::kJp203_14), 10218.75,
                                 -5109.375},
                      SteadyCase{"ClampedAt0Point2VoltsADivision", InputWord(6, TBoardSignals::kJp203_14), 32767,
                                 -20437.5},
                      SteadyCase{"ClampedAt0Point1VoltsADivision", InputWord(7, TBoardSignals::kJp203_14), 32767,
                                 -32768},
                      SteadyCase{"SilentInput", InputWord(4, TBoardSignals::kJp203_12), 0, 0}),
    marlix::test::CaseName());

TEST(Spectrum, GainScalesThePeakByTheVoltsPerDivision) {
  // The host's steps 1, 2, 4 and 8 send the gain codes 3 to 6: 1.6, 0.8, 0.4 and 0.2 V a
  // division.
  const Bins reference = SpectrumOf(Line(10, InputWord(4, TBoardSignals::kRecv1)));
  const double referencePeak = std::abs(reference[82]);
  for (const auto& [gainCode, factor] : {std::pair{3, 0.5}, std::pair{5, 2.0}, std::pair{6, 4.0}}) {
    const Bins bins = SpectrumOf(Line(10, InputWord(gainCode, TBoardSignals::kRecv1)));
    EXPECT_EQ(PeakBin(bins), 82u) << "gain code " << gainCode;
    EXPECT_NEAR(std::abs(bins[82]) / referencePeak, factor, 0.002 * factor) << "gain code " << gainCode;
  }
}

// --- Successive frames -----------------------------------------------------------------------

struct TimeCase : marlix::test::NamedCase {
  BoardTime secondLineAfter;  // after the first line
  double cycles;              // of 1 kHz from the first frame's start to the second's
};

class SpectrumTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SpectrumTime, EachFrameAnalysesTheSignalWhereTheLastLeftOff) {
  TBoardMonitor monitor;
  const BoardTime firstAt = kTicks(3);
  const std::vector<Bins> spectra = SpectraOf(
      monitor, {{firstAt, kInitialLine}, {firstAt + GetParam().secondLineAfter, kInitialLine}});
  ASSERT_EQ(spectra.size(), 2u);
  // The sine's bin turns by the phase the sine has run through between the two frames' starts.
  const std::complex<double> turn = spectra[1][82] / spectra[0][82];
  const double expected = 2 * std::numbers::pi * GetParam().cycles;
  EXPECT_NEAR(std::arg(turn * std::polar(1.0, -expected)), 0.0, 0.01);
  EXPECT_NEAR(std::abs(turn), 1.0, 0.002);
}

INSTANTIATE_TEST_SUITE_P(
    Spectrum, SpectrumTime,
    ::testing::Values(
        // The line is answered at once, from the moment it came.
        TimeCase{"LineAfterTheFrameWentOut", 10s + 250us, 10000.25}),
    marlix::test::CaseName());

}  // namespace
}  // namespace marlix::board
