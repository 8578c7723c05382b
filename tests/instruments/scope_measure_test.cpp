// What the oscilloscope measures on a frame, against values worked out here in closed form from
// the signal each frame was made of, at two sweeps and two vertical steps; the engineering
// units of the strip; the pointer and the cursors.

#include "scope_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engineering_text.h"
#include "named_case.h"
#include "scope_readout.h"

namespace marlix {
namespace {

constexpr double kCountsPerDivision = 218.0 * 75.0;
constexpr double kPi = std::numbers::pi;

/** A setting of the sweep and the vertical step; its volts a division and sample period. */
struct Setting {
  int sweepMs;
  int vertStep;
  double voltsPerDiv;
  double samplePeriod;  // seconds
};
const Setting kSettings[] = {
    {1, 2, 0.4, 1e-3 / 64}, {1, 8, 0.1, 1e-3 / 64}, {10, 2, 0.4, 10e-3 / 64}, {10, 8, 0.1, 10e-3 / 64}};

/** The frame of a signal given in divisions at sample i, rounded to counts and clipped. */
std::vector<ScopeSample> FrameOf(const std::function<double(int)>& divisions) {
  std::vector<ScopeSample> frame;
  for (int i = 0; i < kScopeSamples; ++i) {
    const double counts = std::clamp(std::round(divisions(i) * kCountsPerDivision), -32768.0, 32767.0);
    frame.push_back({i, static_cast<int16_t>(counts)});
  }
  return frame;
}

/** What a frame should measure, in divisions and samples; none where nothing should be told. */
struct Expected {
  std::optional<double> periodSamples;
  double mean, rms, min, max;  // divisions
  std::optional<double> duty = std::nullopt;
  bool clippedHigh = false;
  bool clippedLow = false;
};

struct MeasureCase : test::NamedCase {
  std::function<double(int)> signal;  // divisions at sample i
  Expected expected;
  double tolerance = 1.0;  // of the mean, RMS and extremes, in counts
};

// A sine of 1.5 divisions over 0.25 divisions, eight whole periods of 64 samples: its mean is
// the offset, its RMS sqrt(offset^2 + amplitude^2 / 2).
const double kSineRms = std::sqrt(0.25 * 0.25 + 1.5 * 1.5 / 2);
// A square of 32 samples, high for 8 (+1.2 divisions), low for 24 (-0.4 divisions).
const double kSquareMean = (8 * 1.2 - 24 * 0.4) / 32;
const double kSquareRms = std::sqrt((8 * 1.2 * 1.2 + 24 * 0.4 * 0.4) / 32);

/** Uniform noise within +-0.5 divisions, the same for every run. */
double Noise(int i) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 12345u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return (x % 10001) / 10000.0 - 0.5;
}

const MeasureCase kCases[] = {
    {{"Sine"}, [](int i) { return 0.25 + 1.5 * std::sin(2 * kPi * i / 64); }, {64.0, 0.25, kSineRms, -1.25, 1.75}},
    {{"SlowSine"}, [](int i) { return 1.0 * std::sin(2 * kPi * i / 128); }, {128.0, 0.0, std::sqrt(0.5), -1.0, 1.0}},
    {{"SquareOfDutyAQuarter"},
     [](int i) { return i % 32 < 8 ? 1.2 : -0.4; },
     {32.0, kSquareMean, kSquareRms, -0.4, 1.2, 0.25}},
    {{"SquareOfDutyThreeQuarters"},
     [](int i) { return (i + 5) % 64 < 48 ? 0.5 : -1.5; },
     {64.0, (48 * 0.5 - 16 * 1.5) / 64, std::sqrt((48 * 0.25 + 16 * 2.25) / 64), -1.5, 0.5, 0.75}},
    {{"Dc"}, [](int) { return -0.6; }, {std::nullopt, -0.6, 0.6, -0.6, -0.6}},
    // Three divisions of amplitude reach beyond the two that the scale holds either side.
    {{"ClippedSine"},
     [](int i) { return 3.0 * std::sin(2 * kPi * i / 64); },
     {64.0, 0.0, 0.0, -32768 / kCountsPerDivision, 32767 / kCountsPerDivision, std::nullopt, true, true},
     -1},
    // Less than a period (512 of 700 samples): one rise and one fall at most.
    {{"FewerThanTwoCrossings"},
     [](int i) { return std::sin(2 * kPi * i / 700); },
     {std::nullopt, 0.0, 0.0, std::sin(2 * kPi * 511 / 700), 1.0},
     -1},
    {{"Noise"}, Noise, {std::nullopt, 0.0, std::sqrt(1.0 / 12), -0.5, 0.5}, 0.03 * kCountsPerDivision},
};

class ScopeMeasure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(ScopeMeasure, AgreesWithTheClosedFormAtEverySetting) {
  const MeasureCase& c = GetParam();
  const std::vector<ScopeSample> frame = FrameOf(c.signal);
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(std::to_string(s.sweepMs) + " ms/div, step " + std::to_string(s.vertStep));
    const std::optional<ScopeMeasurements> m = MeasureScopeFrame(frame, s.vertStep, s.sweepMs);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Samples, 512);
    const Expected& e = c.expected;
    const double volts = s.voltsPerDiv;
    const double count = volts / kCountsPerDivision;
    if (c.tolerance >= 0) {
      const double tolerance = c.tolerance * count;
      EXPECT_NEAR(m->MeanVolts, e.mean * volts, tolerance);
      EXPECT_NEAR(m->RmsVolts, e.rms * volts, tolerance);
      EXPECT_NEAR(m->MinVolts, e.min * volts, std::max(tolerance, count));
      EXPECT_NEAR(m->MaxVolts, e.max * volts, std::max(tolerance, count));
    } else {
      // Clipped or partial: only the extremes have a closed form.
      EXPECT_NEAR(m->MinVolts, e.min * volts, count);
      EXPECT_NEAR(m->MaxVolts, e.max * volts, count);
    }
    EXPECT_NEAR(m->PeakToPeakVolts(), (e.max - e.min) * volts, 2 * std::max(c.tolerance, 1.0) * count);
    if (e.periodSamples) {
      ASSERT_TRUE(m->FrequencyHz);
      ASSERT_TRUE(m->PeriodSeconds);
      EXPECT_NEAR(*m->PeriodSeconds, *e.periodSamples * s.samplePeriod, 1e-3 * *e.periodSamples * s.samplePeriod);
      EXPECT_NEAR(*m->FrequencyHz, 1 / (*e.periodSamples * s.samplePeriod), 1e-3 / (*e.periodSamples * s.samplePeriod));
    } else if (std::string(c.name) != "Noise") {
      EXPECT_FALSE(m->FrequencyHz);
      EXPECT_FALSE(m->PeriodSeconds);
    }
    if (e.duty) {
      ASSERT_TRUE(m->DutyCycle);
      EXPECT_NEAR(*m->DutyCycle, *e.duty, 1e-9);
    } else {
      EXPECT_FALSE(m->DutyCycle) << "a duty cycle for a signal that is not square";
    }
    EXPECT_EQ(m->ClippedHigh, e.clippedHigh);
    EXPECT_EQ(m->ClippedLow, e.clippedLow);
    EXPECT_EQ(m->OverRange(), e.clippedHigh || e.clippedLow);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, ScopeMeasure, ::testing::ValuesIn(kCases), test::CaseName());

TEST(ScopeMeasure, NothingToMeasureWithoutSamplesAndGapsAreSkipped) {
  EXPECT_FALSE(MeasureScopeFrame({}, 2, 10));
  // A square of 64 samples with every third sample missing still has its period and duty.
  std::vector<ScopeSample> frame;
  for (int i = 0; i < 512; ++i)
    if (i % 3 != 1) frame.push_back({i, static_cast<int16_t>(i % 64 < 32 ? 8000 : -8000)});
  const std::optional<ScopeMeasurements> m = MeasureScopeFrame(frame, 2, 1);
  ASSERT_TRUE(m && m->FrequencyHz && m->DutyCycle);
  EXPECT_NEAR(*m->FrequencyHz, 1000.0, 1.0);
  EXPECT_NEAR(*m->DutyCycle, 0.5, 0.02);
}

TEST(ScopeMeasure, HysteresisIgnoresRippleAboutTheLevel) {
  // A square of 64 samples whose every level carries a ripple of 2 % of its swing, each
  // ripple crossing the middle level on the edges' way.
  const std::vector<ScopeSample> frame = FrameOf([](int i) {
    const double ripple = 0.04 * std::sin(2 * kPi * i / 3);
    return (i % 64 < 32 ? 1.0 : -1.0) + ripple;
  });
  const std::optional<ScopeMeasurements> m = MeasureScopeFrame(frame, 2, 1);
  ASSERT_TRUE(m && m->FrequencyHz);
  EXPECT_NEAR(*m->FrequencyHz, 1000.0, 1.0);
}

struct EngineeringCase : test::NamedCase {
  double value;
  const char* unit;
  int significant;
  double resolution;
  const char* text;
};

class Engineering : public ::testing::TestWithParam<EngineeringCase> {};

TEST_P(Engineering, UnitsWithSensibleDigits) {
  const EngineeringCase& c = GetParam();
  EXPECT_EQ(EngineeringText(c.value, c.unit, c.significant, c.resolution), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Engineering,
    ::testing::Values(EngineeringCase{"KiloHertz", 1000, "Hz", 4, 0, "1.000 kHz"},
                      EngineeringCase{"Volts", 2.5123, "V", 3, 0, "2.51 V"},
                      EngineeringCase{"MicroSeconds", 500e-6, "s", 3, 0, "500 \u00B5s"},
                      EngineeringCase{"MilliVoltsNegative", -0.0354, "V", 3, 0, "-35.4 mV"},
                      EngineeringCase{"RoundingCarriesToTheNextPrefix", 999.96, "Hz", 4, 0, "1.000 kHz"},
                      EngineeringCase{"RoundingCarriesWithinAPrefix", 9.9996, "s", 4, 0, "10.00 s"},
                      EngineeringCase{"Hertz", 15.625, "Hz", 4, 0, "15.63 Hz"},
                      EngineeringCase{"Mega", 2.5e6, "Hz", 3, 0, "2.50 MHz"},
                      EngineeringCase{"BeyondThePrefixes", 2.5e10, "Hz", 3, 0, "25000 MHz"},
                      EngineeringCase{"Zero", 0, "V", 3, 0, "0 V"},
                      EngineeringCase{"BelowTheResolution", 1e-6, "V", 3, 2.4e-5, "0 V"},
                      EngineeringCase{"AtTheResolution", 2.4e-5, "V", 3, 2.4e-5, "24.0 \u00B5V"},
                      EngineeringCase{"NotFinite", std::nan(""), "V", 3, 0, "\u2014"}),
    test::CaseName());

TEST(ScopeStrip, MeasurementsInEngineeringUnits) {
  ScopeMeasurements m;
  m.Samples = 512;
  m.FrequencyHz = 1000;
  m.PeriodSeconds = 1e-3;
  m.MeanVolts = 0;
  m.RmsVolts = 0.35355;
  m.MinVolts = -0.5;
  m.MaxVolts = 0.5;
  EXPECT_EQ(MeasurementText(m, 2), "f 1.000 kHz  T 1.000 ms  mean 0 V  rms 354 mV  p-p 1.00 V  min -500 mV  max 500 mV");
  m.DutyCycle = 0.25;
  m.FrequencyHz.reset();
  m.PeriodSeconds.reset();
  EXPECT_EQ(MeasurementText(m, 2),
            "f \u2014  T \u2014  mean 0 V  rms 354 mV  p-p 1.00 V  min -500 mV  max 500 mV  duty 25.0 %");
  EXPECT_EQ(MeasurementText(std::nullopt, 2), "");
}

TEST(ScopeStrip, ClippingMarksTheValuesItMakesWrong) {
  struct Row {
    const char* name;
    bool high, low;
    const char* text;
  };
  for (const Row r :
       {Row{"High", true, false, "f \u2014  T \u2014  mean 100 mV*  rms 800 mV*  p-p \u22651.60 V  min -800 mV  max \u2265800 mV"},
        Row{"Low", false, true, "f \u2014  T \u2014  mean 100 mV*  rms 800 mV*  p-p \u22651.60 V  min \u2264-800 mV  max 800 mV"},
        Row{"Both", true, true,
            "f \u2014  T \u2014  mean 100 mV*  rms 800 mV*  p-p \u22651.60 V  min \u2264-800 mV  max \u2265800 mV"}}) {
    ScopeMeasurements m;
    m.MeanVolts = 0.1;
    m.RmsVolts = 0.8;
    m.MinVolts = -0.8;
    m.MaxVolts = 0.8;
    m.ClippedHigh = r.high;
    m.ClippedLow = r.low;
    EXPECT_TRUE(m.OverRange()) << r.name;
    EXPECT_EQ(MeasurementText(m, 2), r.text) << r.name;
  }
}

TEST(ScopeStrip, ClippedSineFrameIsOverRange) {
  const std::vector<ScopeSample> frame = FrameOf([](int i) { return 2.5 * std::sin(2 * kPi * i / 64); });
  const std::optional<ScopeMeasurements> m = MeasureScopeFrame(frame, 1, 1);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->OverRange());
  const std::string text = MeasurementText(m, 1);
  EXPECT_NE(text.find("max \u22651.60 V"), std::string::npos) << text;
  EXPECT_NE(text.find("min \u2264-1.60 V"), std::string::npos) << text;
  EXPECT_NE(text.find("f 1.000 kHz"), std::string::npos) << text;
  // One count short of the ends is not over range.
  const std::vector<ScopeSample> inside{{0, 32766}, {1, -32767}};
  EXPECT_FALSE(MeasureScopeFrame(inside, 1, 1)->OverRange());
}

TEST(ScopeAxes, PixelsInTimeAndVolts) {
  // 64 pixels a division, one sample each; 75 rows a division about row 160.
  EXPECT_DOUBLE_EQ(PixelSeconds(64, 10), 0);
  EXPECT_DOUBLE_EQ(PixelSeconds(128, 10), 10e-3);
  EXPECT_DOUBLE_EQ(PixelSeconds(96, 1), 0.5e-3);
  EXPECT_DOUBLE_EQ(PixelSeconds(575, 10000), 511 * 10.0 / 64);
  EXPECT_DOUBLE_EQ(PixelVolts(160, 2), 0);
  EXPECT_NEAR(PixelVolts(85, 2), 0.4, 1e-12);
  EXPECT_NEAR(PixelVolts(310, 8), -0.2, 1e-12);
  EXPECT_NEAR(PixelVolts(10, 1), 1.6, 1e-12);
}

TEST(ScopeCursorsTest, ClicksPlaceAThenBThenStartOver) {
  ScopeCursors cursors;
  EXPECT_FALSE(cursors.Any());
  cursors.Place({100, 50});
  EXPECT_EQ(cursors.A, (PlotPoint{100, 50}));
  EXPECT_FALSE(cursors.B);
  cursors.Place({200, 60});
  EXPECT_EQ(cursors.A, (PlotPoint{100, 50}));
  EXPECT_EQ(cursors.B, (PlotPoint{200, 60}));
  cursors.Place({300, 70});
  EXPECT_EQ(cursors.A, (PlotPoint{300, 70}));
  EXPECT_FALSE(cursors.B) << "a third click starts over";
  cursors.Clear();
  EXPECT_FALSE(cursors.Any());
}

TEST(ScopeCursorsTest, TextOfThePointerAndTheCursors) {
  // A frame whose sample i is i x 64 counts; cursor voltages follow it.
  std::vector<ScopeSample> frame;
  for (int i = 0; i < 512; ++i) frame.push_back({i, static_cast<int16_t>(i * 64)});
  ScopeCursors cursors;
  // The pointer at 0.5 ms and one division up, at 1 ms and 0.4 V a division.
  EXPECT_EQ(CursorText(PlotPoint{96, 85}, cursors, frame, 2, 1), "t 500 \u00B5s  v 400 mV");
  cursors.Place({64 + 100, 300});
  const double a = 100 * 64 * 0.4 / kCountsPerDivision;
  EXPECT_NEAR(CursorVolts(*cursors.A, frame, 2), a, 1e-12) << "the sample, not the row";
  EXPECT_EQ(CursorText(std::nullopt, cursors, frame, 2, 1), "A 1.56 ms " + EngineeringText(a, "V", 3, 0));
  cursors.Place({64 + 164, 20});
  // 64 samples apart: one division, 1 ms; 64 x 64 counts.
  EXPECT_EQ(CursorText(std::nullopt, cursors, frame, 2, 1),
            "\u0394t 1.00 ms  1/\u0394t 1.000 kHz  \u0394V " + EngineeringText(64 * 64 * 0.4 / kCountsPerDivision, "V", 3));
  EXPECT_EQ(CursorText(PlotPoint{64, 160}, cursors, frame, 2, 1).substr(0, 14), "t 0 s  v 0 V  ");
  // Without a frame a cursor has the voltage of its row.
  EXPECT_NEAR(CursorVolts({300, 85}, {}, 2), 0.4, 1e-12);
  // Both cursors at one time: no frequency.
  ScopeCursors same;
  same.Place({200, 100});
  same.Place({200, 150});
  EXPECT_NE(CursorText(std::nullopt, same, {}, 2, 1).find("1/\u0394t \u2014"), std::string::npos);
}

}  // namespace
}  // namespace marlix
