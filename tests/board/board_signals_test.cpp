// The board's input signals as functions of time: each input's waveform at known instants, the
// generator's settings on the loop inputs, and the noise's repeatability.

#include "board_signals.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace marlix::board {
namespace {

constexpr double kHalfSqrt2 = std::numbers::sqrt2 / 2;
constexpr double kTolerance = 1e-9;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ValueCase : marlix::test::NamedCase {
  int input;
  double tSeconds;
  double volts;
};

class InputValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(InputValues, VoltageAtTime) {
  const TBoardSignals signals;
  EXPECT_NEAR(signals.Value(GetParam().input, GetParam().tSeconds), GetParam().volts, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InputValues,
    ::testing::Values(ValueCase{"Recv1RisesThroughZero", 5, 0.0, 0.0},
                      ValueCase{"Recv1PeakAtQuarterMs", 5, 0.00025, 0.5},
                      ValueCase{"Recv1TroughAtThreeQuarters", 5, 0.00075, -0.5},
                      ValueCase{"Recv1PeriodOneMs", 5, 12.34525, 0.5},
                      ValueCase{"Recv1BeforeTimeZero", 5, -0.00025, -0.5},
                      ValueCase{"Recv2HighFirstHalf", 7, 0.0019, 0.5},
                      ValueCase{"Recv2LowSecondHalf", 7, 0.0021, -0.5},
                      ValueCase{"Recv2PeriodFourMs", 7, 8.0039, -0.5},
                      ValueCase{"Aux2TrianglePeak", 1, 0.05, 0.8},
                      ValueCase{"Aux2TriangleTrough", 1, 0.15, -0.8},
                      ValueCase{"Aux2TriangleHalfway", 1, 0.025, 0.4},
                      ValueCase{"JP203_14Steady", 2, 987.6, 0.5},
                      ValueCase{"JP203_12Silent", 3, 0.00025, 0.0},
                      ValueCase{"LoopT1DefaultGenerator", 6, 0.00025, 1.125},
                      ValueCase{"LoopT2DefaultGenerator", 4, 0.00075, -1.125},
                      ValueCase{"NoInputBelow", -1, 0.00025, 0.0},
                      ValueCase{"NoInputAbove", 8, 0.00025, 0.0},
                      ValueCase{"TimeNotANumber", 5, kNaN, 0.0},
                      ValueCase{"TimeInfinite", 2, std::numeric_limits<double>::infinity(), 0.0}),
    marlix::test::CaseName());

struct WaveCase : marlix::test::NamedCase {
  int waveform;
  double eighths[8];  // the value at k/8 of a cycle, in units of the peak
};

class GeneratorWaveforms : public ::testing::TestWithParam<WaveCase> {};

TEST_P(GeneratorWaveforms, LoopInputsFollowTheGenerator) {
  const WaveCase& c = GetParam();
  TBoardSignals signals;
  ASSERT_TRUE(signals.SetGenerator(c.waveform, 3.0, 500.0));
  EXPECT_EQ(signals.Generator(), (GeneratorSettings{c.waveform, 3.0, 500.0}));
  const double peak = 1.5;
  const double period = 1.0 / 500.0;
  // A little after each eighth, so that a square wave's step at a half cycle is not met
  // exactly; the waves move by at most 4 peaks a cycle, so that costs 1e-6 of a peak.
  const double nudge = period * 1e-7;
  for (int k = 0; k < 8; ++k) {
    const double t = 3 * period + k * period / 8 + nudge;
    for (const int input : {4, 6}) {
      EXPECT_NEAR(signals.Value(input, t), c.eighths[k] * peak, 1e-5) << "input " << input << " at " << k << "/8";
    }
  }
  EXPECT_NEAR(signals.Value(5, 0.00025), 0.5, kTolerance) << "the generator drives the loop inputs only";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, GeneratorWaveforms,
    ::testing::Values(WaveCase{"Sine", 0, {0, kHalfSqrt2, 1, kHalfSqrt2, 0, -kHalfSqrt2, -1, -kHalfSqrt2}},
                      WaveCase{"Triangle", 1, {0, 0.5, 1, 0.5, 0, -0.5, -1, -0.5}},
                      WaveCase{"Square", 2, {1, 1, 1, 1, -1, -1, -1, -1}},
                      WaveCase{"Sawtooth", 3, {0, 0.25, 0.5, 0.75, -1, -0.75, -0.5, -0.25}}),
    marlix::test::CaseName());

struct BadGeneratorCase : marlix::test::NamedCase {
  int waveform;
  double amplitudeVpp;
  double frequencyHz;
};

class GeneratorRefuses : public ::testing::TestWithParam<BadGeneratorCase> {};

TEST_P(GeneratorRefuses, KeepsWhatItHad) {
  TBoardSignals signals;
  ASSERT_TRUE(signals.SetGenerator(2, 1.0, 100.0));
  const BadGeneratorCase& c = GetParam();
  EXPECT_FALSE(signals.SetGenerator(c.waveform, c.amplitudeVpp, c.frequencyHz));
  EXPECT_EQ(signals.Generator(), (GeneratorSettings{2, 1.0, 100.0}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, GeneratorRefuses,
    ::testing::Values(BadGeneratorCase{"WaveformBelow", -1, 1.0, 100.0},
                      BadGeneratorCase{"WaveformAbove", 4, 1.0, 100.0},
                      BadGeneratorCase{"NegativeAmplitude", 0, -0.1, 100.0},
                      BadGeneratorCase{"AmplitudeNotANumber", 0, kNaN, 100.0},
                      BadGeneratorCase{"InfiniteFrequency", 0, 1.0, std::numeric_limits<double>::infinity()},
                      BadGeneratorCase{"NegativeFrequency", 0, 1.0, -5.0}),
    marlix::test::CaseName());

TEST(Signals, NoiseRepeatsForItsSeedAndStaysInRange) {
  const TBoardSignals a(7);
  const TBoardSignals b(7);
  const TBoardSignals other(8);
  const int count = 20000;
  double sum = 0;
  double sumSquares = 0;
  int differing = 0;
  for (int i = 0; i < count; ++i) {
    // Spaced wider than the noise's points, so that the values are independent of each other.
    const double t = 1000.0 + i * 1.37e-4;
    const double v = a.Value(0, t);
    ASSERT_EQ(v, b.Value(0, t)) << "at " << t;
    ASSERT_LE(std::fabs(v), TBoardSignals::kNoisePeakV);
    if (v != other.Value(0, t)) ++differing;
    sum += v;
    sumSquares += v * v;
  }
  EXPECT_GT(differing, count * 99 / 100) << "another seed gives other noise";
  const double mean = sum / count;
  const double rms = std::sqrt(sumSquares / count - mean * mean);
  EXPECT_NEAR(mean, 0.0, 0.01);
  // Points uniform in +-0.3 V joined by straight lines: between the 0.3/sqrt(3) of the points
  // and the 0.3/sqrt(6) halfway between them.
  EXPECT_GT(rms, 0.3 / std::sqrt(6.0) - 0.01);
  EXPECT_LT(rms, 0.3 / std::sqrt(3.0) + 0.01);
}

TEST(Signals, NoiseIsContinuous) {
  const TBoardSignals signals;
  // Between two points the noise moves at most 0.6 V, so 1/1000 of the way at most 0.6 mV.
  const double step = 1.0 / TBoardSignals::kNoiseRateHz / 1000;
  for (int i = 0; i < 5000; ++i) {
    const double t = 5.0 + i * step * 7.3;
    ASSERT_LE(std::fabs(signals.Value(0, t + step) - signals.Value(0, t)), 0.6e-3 + 1e-12) << "at " << t;
  }
}

}  // namespace
}  // namespace marlix::board
