// What the spectrum analyzer reads under the pointer and at its cursors, from frames as the
// board sends them: the bin of the column, the snap to a peak within reach, and the cursors'
// differences in hertz and decibels.

#include "spectrum_pointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "named_case.h"
#include "test_texts.h"

namespace marlix {
namespace {

using test::SpectrumFrameText;

/** A frame as the dialog draws it at the linear or logarithmic scale without persistence. */
std::vector<SpectrumPoint> Drawn(const std::string& frameText, bool logAmp = false) {
  SpectrumModel model;
  return model.Display(ParseSpectrumFrame(frameText), logAmp, Persistence::Off);
}

/** A floor of 100 with peaks: bin 82 at 16384 and bin 164 at 3277. */
const std::string kTwoPeaks = SpectrumFrameText([](int k) { return k == 82 ? 16384 : k == 164 ? 3277 : 100; });
/** Two peaks three bins apart, the lower one nearer bin 41. */
const std::string kNeighbours = SpectrumFrameText([](int k) { return k == 40 ? 8000 : k == 43 ? 12000 : 100; });
/** A lobe that rises from bin 60 to its top at bin 64 and falls after it. */
const std::string kLobe = SpectrumFrameText([](int k) { return k >= 60 && k <= 68 ? 20000 - 4000 * std::abs(k - 64) : 100; });

std::string Garbled(std::string frame, int bin) {
  frame.replace(8 * static_cast<size_t>(bin), 1, "G");
  return frame;
}

struct PointerCase : test::NamedCase {
  std::string frame;  // empty for no frame drawn
  bool logAmp;
  int x, y;
  const char* text;
};

class PointerReadout : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerReadout, GivesTheBinUnderThePointerOrThePeakWithinReach) {
  const PointerCase& c = GetParam();
  const std::vector<SpectrumPoint> points = c.frame.empty() ? std::vector<SpectrumPoint>{} : Drawn(c.frame, c.logAmp);
  // At 390 Hz a division a bin is 12.1875 Hz wide.
  EXPECT_EQ(PointerBinText(PlotPoint{c.x, c.y}, points, 10, c.logAmp), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PointerReadout,
    ::testing::Values(
        // The pointer's height does not matter once there is a frame: the bin's value is told.
        PointerCase{{"OnThePeak"}, kTwoPeaks, false, 228, 300, "pointer on peak 999.4 Hz  16384 (-6.0 dBFS)"},
        PointerCase{{"SixPixelsRightSnaps"}, kTwoPeaks, false, 234, 160, "pointer on peak 999.4 Hz  16384 (-6.0 dBFS)"},
        PointerCase{{"SixPixelsLeftSnaps"}, kTwoPeaks, false, 222, 20, "pointer on peak 999.4 Hz  16384 (-6.0 dBFS)"},
        // Bin 85, 1035.9 Hz, on the floor of 100: 20 log10(100 / 32767).
        PointerCase{{"SevenPixelsAwayReadsTheFloor"}, kTwoPeaks, false, 235, 160, "pointer 1.036 kHz  100 (-50.3 dBFS)"},
        PointerCase{{"BetweenBinsTakesTheLowerBin"}, kTwoPeaks, false, 65 + 2 * 121, 160, "pointer 1.475 kHz  100 (-50.3 dBFS)"},
        PointerCase{{"SmallPeak"}, kTwoPeaks, false, 64 + 2 * 165, 160, "pointer on peak 1.999 kHz  3277 (-20.0 dBFS)"},
        // Bin 41 is one bin from the peak at 40 and two from the higher one at 43.
        PointerCase{{"NearestPeakNotHighest"}, kNeighbours, false, 64 + 2 * 41, 160, "pointer on peak 487.5 Hz  8000 (-12.2 dBFS)"},
        PointerCase{{"NearerTheHigherPeak"}, kNeighbours, false, 64 + 2 * 42, 160, "pointer on peak 524.1 Hz  12000 (-8.7 dBFS)"},
        // On the lobe's flank the nearest peak is its top.
        PointerCase{{"FlankSnapsToTheTop"}, kLobe, false, 64 + 2 * 61, 160, "pointer on peak 780.0 Hz  20000 (-4.3 dBFS)"},
        // A top two bins wide: the nearer of its two bins.
        PointerCase{{"TopTwoBinsWide"}, SpectrumFrameText([](int k) { return k == 100 || k == 101 ? 9000 : 100; }), false,
                    64 + 2 * 103, 160, "pointer on peak 1.231 kHz  9000 (-11.2 dBFS)"},
        PointerCase{{"LogScale"}, kTwoPeaks, true, 228, 160, "pointer on peak 999.4 Hz  25715 (-6.0 dBFS)"},
        // A garbled bin under the pointer: the nearest drawn bin, the lower of two as near.
        PointerCase{{"GarbledBinReadsItsNeighbour"}, Garbled(kTwoPeaks, 120), false, 64 + 2 * 120, 160,
                    "pointer 1.450 kHz  100 (-50.3 dBFS)"},
        // Without a frame the pointer's own column and row: 150 rows of 109 units.
        PointerCase{{"NoFrameReadsThePointer"}, "", false, 266, 160, "pointer 1.231 kHz  16350 (-6.0 dBFS)"}),
    test::CaseName());

TEST(PointerReadout, NothingOffThePlotOrWithoutBinsInReach) {
  const std::vector<SpectrumPoint> points = Drawn(kTwoPeaks);
  EXPECT_EQ(PointerBinText(std::nullopt, points, 10, false), "");
  EXPECT_FALSE(PickBin(points, 63));
  EXPECT_FALSE(PickBin(points, 576));
  EXPECT_EQ(PickBin(points, 575)->Point.Index, 255);
  // A frame that came short holds only bins 0 to 9.
  const std::vector<SpectrumPoint> shortFrame = Drawn(kTwoPeaks.substr(0, 80));
  ASSERT_EQ(shortFrame.size(), 10u);
  EXPECT_FALSE(PickBin(shortFrame, 64 + 2 * 100));
  EXPECT_EQ(PointerBinText(PlotPoint{64 + 2 * 100, 160}, shortFrame, 10, false), "");
}

TEST(SpectrumCursors, PlaceOnBinsAndTellTheDifferencesInHertzAndDecibels) {
  const std::vector<SpectrumPoint> points = Drawn(kTwoPeaks);
  SpectrumCursors cursors;
  EXPECT_EQ(SpectrumCursorText(cursors, points, 10, false), "");
  EXPECT_FALSE(cursors.Place(points, 600)) << "beside the plot";
  EXPECT_FALSE(cursors.Any());
  ASSERT_TRUE(cursors.Place(points, 64 + 2 * 81));  // snaps to the peak at 82
  EXPECT_EQ(cursors.A, 82);
  EXPECT_EQ(SpectrumCursorText(cursors, points, 10, false), "A 999.4 Hz -6.0 dBFS");
  ASSERT_TRUE(cursors.Place(points, 64 + 2 * 164));
  EXPECT_EQ(cursors.B, 164);
  // 20 log10(3277 / 16384) = -13.98 dB.
  EXPECT_EQ(SpectrumCursorText(cursors, points, 10, false), "A 999.4 Hz  B 1.999 kHz  \u0394f 999.4 Hz  \u0394 -14.0 dB");
  // At another span the same bins are other frequencies.
  EXPECT_EQ(SpectrumCursorText(cursors, points, 1, false), "A 9.994 kHz  B 19.99 kHz  \u0394f 9.994 kHz  \u0394 -14.0 dB");
  // The levels follow the next frame: the peak at 82 gone, bin 164 garbled.
  const std::vector<SpectrumPoint> next = Drawn(Garbled(SpectrumFrameText([](int) { return 100; }), 164));
  EXPECT_EQ(SpectrumCursorText(cursors, next, 10, false), "A 999.4 Hz  B 1.999 kHz  \u0394f 999.4 Hz  \u0394 \u2014");
  ASSERT_TRUE(cursors.Place(points, 64 + 2 * 10));
  EXPECT_EQ(cursors.A, 10) << "a third click starts over";
  EXPECT_FALSE(cursors.B);
  EXPECT_EQ(SpectrumCursorText(cursors, points, 10, false), "A 121.9 Hz -50.3 dBFS");
  cursors.Clear();
  EXPECT_FALSE(cursors.Any());
  // B less A the other way round is negative; a bin of 0 has no level on the linear scale.
  const std::vector<SpectrumPoint> zeros = Drawn(SpectrumFrameText([](int k) { return k == 5 ? 0 : k == 50 ? 32767 : 10; }));
  cursors.Place(zeros, 64 + 2 * 50);
  cursors.Place(zeros, 64 + 2 * 30);
  EXPECT_EQ(SpectrumCursorText(cursors, zeros, 10, false), "A 609.4 Hz  B 365.6 Hz  \u0394f -243.8 Hz  \u0394 -70.3 dB");
  cursors.Place(zeros, 64 + 2 * 5);
  EXPECT_EQ(SpectrumCursorText(cursors, zeros, 10, false), "A 60.94 Hz \u2014");
  cursors.Place(zeros, 64 + 2 * 50);
  EXPECT_EQ(SpectrumCursorText(cursors, zeros, 10, false), "A 60.94 Hz  B 609.4 Hz  \u0394f 548.4 Hz  \u0394 \u2014");
}

}  // namespace
}  // namespace marlix
