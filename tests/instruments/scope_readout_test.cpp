// The readout of the last frame: volts, extremes, the samples as CSV, the frame rate.

#include "scope_readout.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(SamplesCsv(samples, 2), "index,raw,volts\n0,0,0.0000\n2,-16350,-0.4000\n3,8175,0.2000\n511,4,0.0001\n");
  EXPECT_EQ(SamplesCsv({}, 2), "index,raw,volts\n");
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
