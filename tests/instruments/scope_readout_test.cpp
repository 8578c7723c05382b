// The readout of the last frame: volts, extremes, the samples as CSV, the frame rate.

#include "scope_readout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlix {
namespace {

using namespace std::chrono_literals;
using Clock = FrameRateMeter::Clock;

TEST(ScopeReadout, VoltsFollowTheVerticalStep) {
  struct Row {
    int16_t value;
    int step;
    double volts;
  };
  // One division is 75 rows of 218 counts.
  for (const Row r : {Row{16350, 1, 0.8}, Row{16350, 2, 0.4}, Row{-16350, 4, -0.2}, Row{-16350, 8, -0.1},
                      Row{0, 1, 0.0}, Row{32767, 1, 32767 * 0.8 / 16350}, Row{100, 3, 0.0}}) {
    EXPECT_DOUBLE_EQ(SampleVolts(r.value, r.step), r.volts) << r.value << " at step " << r.step;
  }
}

TEST(ScopeReadout, ExtremesAndCsvOfTheDrawnSamples) {
  const std::vector<ScopeSample> samples{{0, 0}, {2, -16350}, {3, 8175}, {511, 4}};
  const std::optional<FrameStats> stats = StatsOf(samples, 2);
  ASSERT_TRUE(stats);
  EXPECT_DOUBLE_EQ(stats->MinVolts, -0.4);
  EXPECT_DOUBLE_EQ(stats->MaxVolts, 0.2);
  EXPECT_DOUBLE_EQ(stats->PeakToPeakVolts(), 0.6000000000000001);
  EXPECT_FALSE(StatsOf({}, 2));
  // At 10 ms a division a sample is 10 / 64 ms after the one before it.
  EXPECT_EQ(SamplesCsv(samples, 2, 10, "# c"),
            "# c\ntime_s,raw,volts\n0,0,0.0000\n0.0003125,-16350,-0.4000\n0.00046875,8175,0.2000\n"
            "0.07984375,4,0.0001\n");
  EXPECT_EQ(SamplesCsv({}, 2, 10, "# c"), "# c\ntime_s,raw,volts\n");
}

TEST(ScopeReadout, CsvTimesAreExactAtEveryRungOfTheSweep) {
  struct Row {
    int sweepMs;
    int index;
    const char* time;
  };
  // sweepMs / 64000 seconds a sample: at most nine decimals, none of them lost.
  for (const Row r : {Row{1, 1, "0.000015625"}, Row{1, 511, "0.007984375"}, Row{2, 3, "0.00009375"},
                      Row{1000, 64, "1"}, Row{10000, 511, "79.84375"}}) {
    const std::vector<ScopeSample> one{{r.index, 100}};
    const std::string csv = SamplesCsv(one, 1, r.sweepMs, "#");
    EXPECT_EQ(csv.substr(csv.rfind('\n', csv.size() - 2) + 1), std::string(r.time) + ",100,0.0049\n")
        << r.sweepMs << " ms/div, sample " << r.index;
  }
}

TEST(ScopeReadout, CsvCommentGivesTheSettingsAndTheDate) {
  ScopeModel model;
  EXPECT_EQ(SamplesCsvComment(model, "2026-12-22T09:30:00+01:00"),
            "# sweep 10 ms/div, vertical 0.4 V/div, input Recv 1, date 2026-12-22T09:30:00+01:00");
  model.SweepMs = 1000;
  model.VertStep = 8;
  model.InputPort = 2;
  EXPECT_EQ(SamplesCsvComment(model, "D"), "# sweep 1000 ms/div, vertical 0.1 V/div, input JP203-14, date D");
}

TEST(ScopeReadout, FrameRateOverTheRecentFrames) {
  const Clock::time_point t0{};
  FrameRateMeter meter;
  EXPECT_FALSE(meter.Rate(t0));
  meter.Add(t0);
  EXPECT_FALSE(meter.Rate(t0)) << "one frame makes no rate";
  meter.Add(t0 + 250ms);
  meter.Add(t0 + 500ms);
  ASSERT_TRUE(meter.Rate(t0 + 500ms));
  EXPECT_DOUBLE_EQ(*meter.Rate(t0 + 500ms), 4.0);
  // Frames older than the span no longer count; when all are, there is no rate.
  EXPECT_DOUBLE_EQ(*meter.Rate(t0 + 3250ms), 4.0);
  EXPECT_FALSE(meter.Rate(t0 + 3300ms));
  // Only the last ten frames count: a burst at 50 ms after a slow start shows 20 a second.
  for (int i = 1; i <= 12; ++i) meter.Add(t0 + 500ms + i * 50ms);
  EXPECT_DOUBLE_EQ(*meter.Rate(t0 + 1100ms), 20.0);
}

TEST(ScopeReadout, TextShowsWhatIsKnown) {
  EXPECT_EQ(ReadoutText(FrameStats{-0.4, 0.2}, 9.84), "min -0.400 V  max 0.200 V  p-p 0.600 V  9.8 frames/s");
  EXPECT_EQ(ReadoutText(FrameStats{-0.0001, 0.0001}, std::nullopt), "min 0.000 V  max 0.000 V  p-p 0.000 V");
  EXPECT_EQ(ReadoutText(std::nullopt, 2.0), "2.0 frames/s");
  EXPECT_EQ(ReadoutText(std::nullopt, std::nullopt), "");
}

}  // namespace
}  // namespace marlix
