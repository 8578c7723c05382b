// What the spectrum analyzer tells of its last frame: the peak bin and the bins as CSV.

#include "spectrum_readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace marlix {
namespace {

TEST(SpectrumReadout, PeakIsTheLargestDisplayValueAndTheLowestBinAmongEquals) {
  struct Row {
    const char* name;
    std::vector<SpectrumPoint> points;
    int peakBin;  // -1 for none
    const char* text;
  };
  const std::vector<Row> rows{
      {"None", {}, -1, ""},
      {"One", {{0, 3, 4, 5, 5}}, 0, "peak bin 0  value 5"},
      {"HighestValue", {{0, 0, 0, 0, 10}, {1, 0, 0, 0, 20}, {2, 0, 0, 0, 5}}, 1, "peak bin 1  value 20"},
      {"FirstOfEquals", {{0, 0, 0, 0, 1}, {81, 0, 0, 0, 7}, {82, 0, 0, 0, 7}}, 81, "peak bin 81  value 7"},
      // The value as drawn counts, a held one too, not the magnitude.
      {"ValueNotMagnitude", {{4, 0, 0, 900, 300}, {5, 0, 0, 100, 400}}, 5, "peak bin 5  value 400"},
  };
  for (const Row& r : rows) {
    const std::optional<SpectrumPoint> peak = PeakOf(r.points);
    EXPECT_EQ(peak ? peak->Index : -1, r.peakBin) << r.name;
    EXPECT_EQ(PeakText(peak), r.text) << r.name;
  }
}

TEST(SpectrumReadout, CsvHasALineForEachDrawnBin) {
  const std::vector<SpectrumPoint> points{{0, 0, 0, 0, 0}, {1, -1, -1, 1, 0}, {255, 768, 1024, 1280, 16857}};
  // At 390 Hz a division a bin is 12.1875 Hz wide.
  EXPECT_EQ(SpectrumCsv(points, 10, "# c"),
            "# c\nfrequency_hz,re,im,magnitude,value\n0,0,0,0,0\n12.1875,-1,-1,1,0\n3107.8125,768,1024,1280,16857\n");
  EXPECT_EQ(SpectrumCsv({}, 10, "# c"), "# c\nfrequency_hz,re,im,magnitude,value\n");
}

TEST(SpectrumReadout, CsvFrequenciesAreExactAtEverySpan) {
  struct Row {
    int spanStep;
    int bin;
    const char* frequency;
  };
  // 3900 Hz / span step a division, 32 bins a division: 121.875 Hz / span step a bin.
  for (const Row r : {Row{1, 255, "31078.125"}, Row{5, 82, "1998.75"}, Row{200, 1, "0.609375"},
                      Row{2000, 255, "15.5390625"}, Row{10000, 1, "0.0121875"}, Row{10000, 255, "3.1078125"}}) {
    const std::vector<SpectrumPoint> one{{r.bin, 1, 0, 1, 1}};
    EXPECT_EQ(SpectrumCsv(one, r.spanStep, "#"), "#\nfrequency_hz,re,im,magnitude,value\n" + std::string(r.frequency) +
                                                     ",1,0,1,1\n")
        << "span step " << r.spanStep << ", bin " << r.bin;
  }
}

TEST(SpectrumReadout, CsvCommentGivesTheSettingsAndTheDate) {
  SpectrumModel model;
  EXPECT_EQ(SpectrumCsvComment(model, false, Persistence::Off, "2026-12-22T09:30:00+01:00"),
            "# span 390 Hz/div, vertical 0.8 V/div, input Recv 1, linear amplitude, persistence off, "
            "date 2026-12-22T09:30:00+01:00");
  model.SpanStep = 200;  // the ladder's text says 20 Hz; a division is 19.5 Hz
  model.VertStep = 8;
  model.InputPort = 0;
  EXPECT_EQ(SpectrumCsvComment(model, true, Persistence::MaxHold, "D"),
            "# span 19.5 Hz/div, vertical 0.2 V/div, input Aux 1, log amplitude, persistence max hold, date D");
}

TEST(SpectrumAxes, FrequencyOfBinsAndColumnsLevelOfRows) {
  // At 390 Hz a division the emulator's 1 kHz sine falls at bin 82.05.
  EXPECT_DOUBLE_EQ(BinWidthHz(10), 390.0 / 32);
  EXPECT_DOUBLE_EQ(BinFrequencyHz(82, 10), 999.375);
  EXPECT_DOUBLE_EQ(HzPerDivision(200), 19.5);
  EXPECT_DOUBLE_EQ(PixelFrequencyHz(64, 10), 0);
  EXPECT_DOUBLE_EQ(PixelFrequencyHz(128, 10), 390);  // one division
  EXPECT_DOUBLE_EQ(PixelFrequencyHz(64 + 2 * 82, 10), BinFrequencyHz(82, 10));
  EXPECT_DOUBLE_EQ(PixelFrequencyHz(65, 1), 3900.0 / 64);  // half a bin
  EXPECT_EQ(PixelLevel(310), 0);
  EXPECT_EQ(PixelLevel(10), 300 * 109);
}

TEST(SpectrumReadout, LevelsInDecibelsBelowFullScale) {
  struct Row {
    const char* name;
    int value;
    bool logAmp;
    std::optional<double> db;
    bool atMost;
  };
  const double fullLog = 8000 * std::log10(32767.0) - 8000;
  const std::vector<Row> rows{
      {"LinearFullScale", 32767, false, 0.0, false},
      {"LinearHalf", 16384, false, 20 * std::log10(16384 / 32767.0), false},
      {"LinearZeroHasNoLevel", 0, false, std::nullopt, false},
      {"LogFullScaleMagnitude", 28123, true, (28123 - fullLog) / 400, false},
      {"LogTwentyDecibelsLower", 20123, true, (20123 - fullLog) / 400, false},
      {"LogZeroIsAtMost", 0, true, -fullLog / 400, true},
      // A magnitude beyond 32767 is drawn at 32767 without the logarithm: no more than 0 dB.
      {"LogClippedIsZero", 32767, true, 0.0, false},
  };
  for (const Row& r : rows) {
    bool atMost = !r.atMost;
    const std::optional<double> db = LevelDbfs(r.value, r.logAmp, &atMost);
    ASSERT_EQ(db.has_value(), r.db.has_value()) << r.name;
    if (db) {
      EXPECT_NEAR(*db, *r.db, 1e-9) << r.name;
    }
    EXPECT_EQ(atMost, r.atMost) << r.name;
  }
}

TEST(SpectrumReadout, StripTextsOfThePeakAndThePointer) {
  EXPECT_EQ(PeakFrequencyText(SpectrumPoint{82, 0, 0, 32767, 32767}, 10, false), "peak 999.4 Hz  32767 (0.0 dBFS)");
  EXPECT_EQ(PeakFrequencyText(SpectrumPoint{8, 0, 0, 3277, 3277}, 1, false), "peak 975.0 Hz  3277 (-20.0 dBFS)");
  EXPECT_EQ(PeakFrequencyText(SpectrumPoint{0, 0, 0, 0, 0}, 1, false), "peak 0 Hz  0 (-\u221E dBFS)");
  EXPECT_EQ(PeakFrequencyText(SpectrumPoint{5, 0, 0, 3, 0}, 1, true), "peak 609.4 Hz  0 (\u2264-70.3 dBFS)");
  EXPECT_EQ(PeakFrequencyText(std::nullopt, 10, false), "");
  // Column 64 + 2 x 101 is bin 101; row 160 is 150 rows of 109 up.
  EXPECT_EQ(PointerLevelText(PlotPoint{266, 160}, 10, false), "pointer 1.231 kHz  16350 (-6.0 dBFS)");
  EXPECT_EQ(PointerLevelText(std::nullopt, 10, false), "");
}

}  // namespace
}  // namespace marlix
