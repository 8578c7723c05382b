// The spectrum analyzer's ladders and command line, how a frame is read, the display value of a
// bin on both scales and through both persistence modes, and the polyline.

#include "spectrum_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "named_case.h"
#include "plot_area.h"
#include "vert_ladder.h"

namespace marlix {
namespace {

using test::Repeat;

/** A bin whose real part is the magnitude and whose imaginary part is 0. */
std::string BinOfMagnitude(int magnitude) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X0000", static_cast<unsigned>(magnitude));
  return text;
}

/** The display value of the bin's text in a whole frame of it, through a fresh model. */
int16_t ValueOf(const std::string& bin, bool logAmp, Persistence mode = Persistence::Off) {
  SpectrumModel model;
  const std::vector<SpectrumPoint> points =
      model.Display(ParseSpectrumFrame(Repeat(bin, kSpectrumBins) + "Q"), logAmp, mode);
  EXPECT_EQ(points.size(), 256u) << bin;
  return points.empty() ? int16_t{-1} : points[0].Value;
}

TEST(SpectrumLadders, VerticalUpRaisesTheVoltsPerDivisionAndStopsAtTheEnds) {
  test::ExpectVertSteps<SpectrumModel>({{2, true, 1, true, " 1.6 v/div"}, {1, true, 1, false, " 1.6 v/div"},
                                         {4, true, 2, true, " 0.8 v/div"}, {8, true, 4, true, " 0.4 v/div"},
                                         {1, false, 2, true, " 0.8 v/div"}, {2, false, 4, true, " 0.4 v/div"},
                                         {4, false, 8, true, " 0.2 v/div"}, {8, false, 8, false, " 0.2 v/div"}},
                                        [](int16_t step) { return std::string(VertText(step)); });
}

TEST(SpectrumLadders, SpanWalksItsThirteenRungsBothWaysAndStopsAtTheEnds) {
  SpectrumModel model;
  EXPECT_EQ(SpanText(model.SpanStep), " 390 hz/div");
  while (model.SweepDown()) {
  }
  EXPECT_EQ(model.SpanStep, 1);
  std::vector<std::string> up{std::string(SpanText(model.SpanStep))};
  while (model.SweepUp()) up.emplace_back(SpanText(model.SpanStep));
  const std::vector<std::string> expected{"3900 hz/div", "1950 hz/div", " 780 hz/div", " 390 hz/div", " 195 hz/div",
                                          "  78 hz/div", "  39 hz/div", "  20 hz/div", "   8 hz/div", "   4 hz/div",
                                          "   2 hz/div", " 0.8 hz/div", " 0.4 hz/div"};
  EXPECT_EQ(up, expected);
  EXPECT_EQ(model.SpanStep, 10000);
  EXPECT_FALSE(model.SweepUp());
  EXPECT_EQ(model.SpanStep, 10000);
  int downs = 0;
  while (model.SweepDown()) ++downs;
  EXPECT_EQ(downs, 12);
  EXPECT_FALSE(model.SweepDown());
  EXPECT_EQ(model.SpanStep, 1);
}

TEST(SpectrumCommandLine, SpanStepLessOneAndTheInputWordBetweenFixedFields) {
  struct Row {
    int16_t vertStep, spanStep, inputPort;
    const char* line;
  };
  for (const Row r : {Row{2, 10, 5, "P00000001000940250001"}, Row{8, 10000, 7, "P00000001270F40370001"},
                      Row{1, 1, 0, "P00000001000040180001"}, Row{4, 500, 3, "P0000000101F3402B0001"}}) {
    SpectrumModel model;
    model.VertStep = r.vertStep;
    model.SpanStep = r.spanStep;
    model.InputPort = r.inputPort;
    EXPECT_EQ(CommandLineText(model.CommandFields()), r.line);
  }
}

struct ValueRow : test::NamedCase {
  std::string bin;
  int16_t linear;
  int linearRow;
  int16_t log;
  int logRow;
};
class DisplayValue : public ::testing::TestWithParam<ValueRow> {};

TEST_P(DisplayValue, OnBothScalesAndTheirRows) {
  const ValueRow& r = GetParam();
  const int16_t linear = ValueOf(r.bin, false);
  const int16_t log = ValueOf(r.bin, true);
  EXPECT_EQ(linear, r.linear);
  EXPECT_EQ(BinY(linear), r.linearRow);
  EXPECT_EQ(log, r.log);
  EXPECT_EQ(BinY(log), r.logRow);
}

INSTANTIATE_TEST_SUITE_P(
    Spectrum, DisplayValue,
    ::testing::Values(ValueRow{"Zero", "00000000", 0, 310, 0, 310},
                      ValueRow{"FullRealPart", "7FFF0000", 32767, 10, 28123, 52},
                      ValueRow{"LowerCase", "7fff0000", 32767, 10, 28123, 52},
                      // Magnitudes of 32768 and more are full scale without the logarithm.
                      ValueRow{"Minus32768", "80000000", 32767, 10, 32767, 10},
                      ValueRow{"BothPartsFull", "7FFF7FFF", 32767, 10, 32767, 10},
                      ValueRow{"BothPartsMinus32768", "80008000", 32767, 10, 32767, 10},
                      ValueRow{"Magnitude1280", "03000400", 1280, 299, 16857, 156},
                      // FFFF is -1: the magnitude of -1 and -1 is sqrt 2, truncated.
                      ValueRow{"MinusOneBoth", "FFFFFFFF", 1, 310, 0, 310},
                      ValueRow{"Magnitude11", BinOfMagnitude(11), 11, 310, 331, 307},
                      ValueRow{"Magnitude50", BinOfMagnitude(50), 50, 310, 5591, 259},
                      ValueRow{"Magnitude108", BinOfMagnitude(108), 108, 310, 8267, 235},
                      ValueRow{"Magnitude109", BinOfMagnitude(109), 109, 309, 8299, 234},
                      ValueRow{"Magnitude500", BinOfMagnitude(500), 500, 306, 13591, 186},
                      ValueRow{"ImaginaryOnly", "0000FC18", 1000, 301, 16000, 164}),
    test::CaseName());

TEST(DisplayValue, LogMagnitudesUpToTenAreZero) {
  for (int m = 1; m <= 10; ++m) {
    EXPECT_EQ(ValueOf(BinOfMagnitude(m), true), 0) << m;
    EXPECT_EQ(ValueOf(BinOfMagnitude(m), false), m) << m;
  }
}

TEST(SpectrumFrame, OnlyTheBinsThatTheTextCoversFromBinZeroOn) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<SpectrumBin> bins;
  };
  const std::vector<Row> rows{
      {"Empty", "", {}},
      {"SevenCharacters", "0001000", {}},
      {"OneBinAndQ", "00017FFFQ", {{0, 1, 32767}}},
      {"StopsAtAHalfBin", "0001000280000Q", {{0, 1, 2}}},
      // An unreadable bin is left out on its own; the bins after it are still read.
      {"SkipsAnUnreadablePart", "00010002QQQQ000300040005", {{0, 1, 2}, {2, 4, 5}}},
      {"SkipsAnUnreadableImaginaryPart", "0001ZZZZ00030004", {{1, 3, 4}}},
      {"SkipsEveryUnreadableBin", "ZZZZ000000050006ZZZZ00000007000800", {{1, 5, 6}, {3, 7, 8}}},
      // "%4X" reads the digits that lead a part, and a sign before them.
      {"PartReadUpToItsFirstNonDigit", "12Z4-001", {{0, 0x12, -1}}},
  };
  for (const Row& r : rows) EXPECT_EQ(ParseSpectrumFrame(r.text), r.bins) << r.name;

  // Text beyond the 256th bin, its "Q" and more, is not part of the frame.
  const std::vector<SpectrumBin> overlong = ParseSpectrumFrame(Repeat("00010002", 260));
  ASSERT_EQ(overlong.size(), 256u);
  EXPECT_EQ(overlong.back(), (SpectrumBin{255, 1, 2}));
}

TEST(Persistence, IntegrateFromAClearedHoldSettlesJustBelowFullScale) {
  SpectrumModel model;
  const std::vector<SpectrumBin> full = ParseSpectrumFrame(Repeat("7FFF0000", kSpectrumBins));
  std::vector<int16_t> shown;
  for (int frame = 0; frame < 200; ++frame)
    shown.push_back(model.Display(full, false, Persistence::Integrate).back().Value);
  EXPECT_EQ(shown[0], 2047);
  EXPECT_EQ(shown[1], 3966);
  EXPECT_EQ(shown.back(), 32737);
  EXPECT_EQ(shown[shown.size() - 2], 32737) << "settled";
  EXPECT_EQ(model.HoldBuf[0], 32737);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]) << i;
}

TEST(Persistence, MaxHoldKeepsTheLargestUntilClearedAndOffNeitherReadsNorChangesIt) {
  struct Step {
    const char* what;
    int magnitude;  // of every bin of the frame
    Persistence mode;
    bool clearFirst;
    int16_t shown;
    int16_t held;
  };
  SpectrumModel model;
  for (const Step s : {Step{"first frame", 1000, Persistence::MaxHold, false, 1000, 1000},
                       Step{"lower frame", 500, Persistence::MaxHold, false, 1000, 1000},
                       Step{"higher frame", 2000, Persistence::MaxHold, false, 2000, 2000},
                       Step{"off", 300, Persistence::Off, false, 300, 2000},
                       Step{"held again", 700, Persistence::MaxHold, false, 2000, 2000},
                       Step{"after a click of Max Hold", 700, Persistence::MaxHold, true, 700, 700},
                       // Integrate goes on from what Max Hold left: 15/16 of 700 plus 1600/16.
                       Step{"integrate", 1600, Persistence::Integrate, false, 756, 756}}) {
    if (s.clearFirst) model.ClearHold();
    const std::vector<SpectrumPoint> points =
        model.Display(ParseSpectrumFrame(Repeat(BinOfMagnitude(s.magnitude), kSpectrumBins)), false, s.mode);
    ASSERT_EQ(points.size(), 256u) << s.what;
    EXPECT_EQ(points[0].Value, s.shown) << s.what;
    EXPECT_EQ(points[255].Value, s.shown) << s.what;
    EXPECT_EQ(points[7].Magnitude, s.magnitude) << s.what;
    EXPECT_EQ(model.HoldBuf[0], s.held) << s.what;
    EXPECT_EQ(model.HoldBuf[255], s.held) << s.what;
  }
}

TEST(Persistence, OnlyTheBinsOfAShortFrameChangeTheHold) {
  SpectrumModel model;
  model.HoldBuf.fill(100);
  const std::vector<SpectrumPoint> points = model.Display(ParseSpectrumFrame("01F4000000320000"), false,
                                                          Persistence::MaxHold);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].Value, 500);
  EXPECT_EQ(points[1].Value, 100);
  EXPECT_EQ(model.HoldBuf[0], 500);
  EXPECT_EQ(model.HoldBuf[1], 100);
  EXPECT_EQ(model.HoldBuf[2], 100);
}

TEST(SpectrumDrawing, PolylineFromTheMiddleOfTheLeftEdgeThroughEachBin) {
  PlotCanvas canvas(640, 320);
  DrawGraticule(canvas);
  // Bin 0 at row 10, bin 1 at row 310, bin 2 at row 200.
  const std::vector<SpectrumPoint> points{{0, 0, 0, 32767, 32767}, {1, 0, 0, 0, 0}, {2, 0, 0, 11990, 11990}};
  DrawSpectrum(canvas, points);
  struct Pixel {
    int x, y;
    PlotColor color;
  };
  for (const Pixel p : {Pixel{64, 160, kPlotGreen}, Pixel{64, 100, kPlotGreen}, Pixel{64, 11, kPlotGreen},
                        Pixel{64, 10, kPlotGreen},   // bin 0, where the next line starts
                        Pixel{65, 160, kPlotGreen},  // on the way down to bin 1
                        Pixel{66, 310, kPlotGreen},  // bin 1
                        Pixel{67, 255, kPlotGreen},  // on the way up to bin 2
                        Pixel{68, 200, kPlotBlack},  // bin 2, the last point, is not drawn
                        Pixel{68, 199, kPlotBlack}, Pixel{69, 200, kPlotBlack}, Pixel{63, 160, kPlotNothing}}) {
    EXPECT_EQ(canvas.Pixel(p.x, p.y), p.color) << p.x << ", " << p.y;
  }

  PlotCanvas empty(640, 320);
  DrawSpectrum(empty, {});
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(empty.Pixel(x, y), kPlotNothing) << x << ", " << y;
}

// A bin that cannot be read is left out alone, and every other bin is drawn as in a whole frame:
// only the two segments that would join the bad bin are missing.
struct BadBinCase : test::NamedCase {
  int bad;
};

class BadBin : public ::testing::TestWithParam<BadBinCase> {};

TEST_P(BadBin, EveryOtherBinIsDrawnWithTheWholeFramesPixels) {
  const int bad = GetParam().bad;
  // A spectrum that moves up and down, so that every segment has a slope of its own.
  std::string whole;
  for (int k = 0; k < kSpectrumBins; ++k) {
    char bin[16];
    std::snprintf(bin, sizeof bin, "%04X0000", static_cast<unsigned>((k * 2731) % 32768));
    whole += bin;
  }
  std::string broken = whole;
  broken.replace(8 * static_cast<size_t>(bad), 4, "ZZZZ");
  const auto draw = [](const std::string& text) {
    SpectrumModel model;
    PlotCanvas canvas(640, 320);
    DrawSpectrum(canvas, model.Display(ParseSpectrumFrame(text), false, Persistence::Off));
    return canvas;
  };
  const PlotCanvas full = draw(whole);
  const PlotCanvas gap = draw(broken);
  // The columns of the two segments from the bin before the bad one to the bin after it (a
  // steep segment runs down the columns of its ends too).
  const int from = BinX(bad - 1);
  const int to = BinX(bad + 1);
  int missing = 0;
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inFull = full.Pixel(x, y) == kPlotGreen;
      const bool inGap = gap.Pixel(x, y) == kPlotGreen;
      ASSERT_FALSE(inGap && !inFull) << "drawn where a whole frame is not, at " << x << ", " << y;
      if (inFull && !inGap) {
        ASSERT_TRUE(x >= from && x <= to) << "missing at " << x << ", " << y;
        ++missing;
      }
    }
  }
  EXPECT_GT(missing, 0) << "the segments to the bad bin are not drawn";
  // The bins about the gap are there.
  for (const int k : {bad - 1, bad + 1}) {
    if (k < 0) continue;
    EXPECT_EQ(gap.Pixel(BinX(k), BinY(static_cast<int16_t>((k * 2731) % 32768))), kPlotGreen) << "bin " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(SpectrumDrawing, BadBin,
                         ::testing::Values(BadBinCase{"First", 0}, BadBinCase{"Second", 1}, BadBinCase{"Middle", 100},
                                           BadBinCase{"NearTheEnd", 253}),
                         test::CaseName());

TEST(SpectrumDrawing, ABinAloneBetweenTwoGapsIsItsPixel) {
  SpectrumModel model;
  // Bins 0 and 2 unreadable, bin 1 alone at magnitude 10900 (row 210), bins 3 on at 0.
  std::string text = "ZZZZ0000" "2A940000" "ZZZZ0000";
  for (int k = 3; k < kSpectrumBins; ++k) text += "00000000";
  PlotCanvas canvas(640, 320);
  DrawSpectrum(canvas, model.Display(ParseSpectrumFrame(text), false, Persistence::Off));
  EXPECT_EQ(canvas.Pixel(BinX(1), 210), kPlotGreen);
  EXPECT_EQ(canvas.Pixel(64, 160), kPlotNothing) << "no first line without bin 0";
  EXPECT_EQ(canvas.Pixel(BinX(2), 210), kPlotNothing);
  EXPECT_EQ(canvas.Pixel(BinX(3), 310), kPlotGreen) << "the line goes on from the bin after the gap";
  EXPECT_EQ(canvas.Pixel(BinX(3) + 1, 310), kPlotGreen);
}

}  // namespace
}  // namespace marlix
