// What the spectrum analyzer tells of its last frame: the peak bin and the bins as CSV.

#include "spectrum_readout.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(SpectrumCsv(points), "bin,re,im,magnitude,value\n0,0,0,0,0\n1,-1,-1,1,0\n255,768,1024,1280,16857\n");
  EXPECT_EQ(SpectrumCsv({}), "bin,re,im,magnitude,value\n");
}

}  // namespace
}  // namespace marlix
