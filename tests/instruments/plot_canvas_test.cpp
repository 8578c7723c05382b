// The pixels of the plot area: the graticule, the trigger line, the samples, and clipping.

#include "plot_canvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plot_area.h"
#include "scope_model.h"

namespace marlix {
namespace {

// Draws the plot area into an in-memory canvas and compares single pixels with fixed tables. Each
// test makes its own PlotCanvas, so no drawing carries over. DrawGraticule lays down the grid
// alone, DrawScopePlotArea gives the grid with the trigger line over it, and DrawScopeSamples adds
// samples on top, so it has to come last. The final test works the canvas primitives directly on a
// canvas of 8 by 4.
constexpr int kClientWidth = 630;
// Larger than the plot, which ends at column 575 and row 310, so pixels beyond its edges can be
// read and expected untouched.
constexpr int kClientHeight = 450;

// Colours are compared as eight hexadecimal digits so that a failed check prints them readably.
std::string Hex(PlotColor c) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", c);
  return text;
}

struct PixelRow {
  int x, y;
  PlotColor color;
};

void ExpectPixels(const PlotCanvas& canvas, const std::vector<PixelRow>& rows, const std::string& what) {
  for (const PixelRow& p : rows)
    EXPECT_EQ(Hex(canvas.Pixel(p.x, p.y)), Hex(p.color)) << what << " at (" << p.x << ", " << p.y << ")";
}

// Dots run three on, three off from each line's first point; lines drawn later lie over
// earlier ones, and the horizontal lines come last.
const std::vector<PixelRow> kGraticulePixels = {
    {100, 50, kPlotBlack},   {300, 300, kPlotBlack},                                   // inside, off the lines
    {63, 50, kPlotNothing},  {576, 50, kPlotNothing}, {100, 9, kPlotNothing},        // outside
    {100, 310, kPlotNothing},                                                         // the row below
    {65, 10, kPlotBlue},     {66, 10, kPlotBlue},     {67, 10, kPlotBlack},   {70, 10, kPlotBlue},  // top border
    {70, 309, kPlotBlue},    {73, 309, kPlotBlack},                                   // bottom border
    {64, 16, kPlotBlue},     {64, 19, kPlotBlack},                                    // left border
    {575, 100, kPlotBlue},   {575, 103, kPlotBlack},                                  // right border
    {192, 10, kPlotBlue},    {192, 12, kPlotBlue},    {192, 13, kPlotBlack},  {192, 15, kPlotBlack},
    {192, 16, kPlotBlue},    {512, 40, kPlotBlue},    {512, 43, kPlotBlack},  {127, 40, kPlotBlack},
    {129, 40, kPlotBlack},                                                            // a vertical line
    {64, 85, kPlotBlue},     {66, 85, kPlotBlue},     {67, 85, kPlotBlack},   {70, 235, kPlotBlue},
    {73, 235, kPlotBlack},   {70, 160, kPlotBlue},    {70, 159, kPlotBlack},  {70, 161, kPlotBlack},
    {128, 235, kPlotBlack},  {130, 160, kPlotBlue},                                   // horizontals over verticals
};

TEST(Graticule, DottedBlueLinesWithBlackGapsOverABlackFill) {
  PlotCanvas canvas(kClientWidth, kClientHeight);
  DrawGraticule(canvas);
  ExpectPixels(canvas, kGraticulePixels, "graticule");
  // Nothing but black and blue within the rectangle.
  for (int y = 10; y < 310; ++y)
    for (int x = 64; x < 576; ++x) {
      const PlotColor c = canvas.Pixel(x, y);
      // ASSERT ends the test at the first wrong pixel; EXPECT could report all 512 x 300 = 153600
      // of them.
      ASSERT_TRUE(c == kPlotBlack || c == kPlotBlue) << x << ", " << y;
    }
}

TEST(Graticule, TriggerLineLiesOverTheGridAtItsLevel) {
  struct Row {
    int16_t level;
    int y;
  };
  // Level 0 shares the centre line's row. Level -32000 lands on row 310, one below the fill, where
  // black at column 67 shows that the line paints its gaps as well as its dots.
  for (const Row r : {Row{0, 160}, Row{1000, 156}, Row{-1000, 164}, Row{-32000, 310}}) {
    PlotCanvas canvas(kClientWidth, kClientHeight);
    DrawScopePlotArea(canvas, r.level);
    const std::string what = "level " + std::to_string(r.level);
    ExpectPixels(canvas,
                 {{64, r.y, kPlotRed}, {66, r.y, kPlotRed}, {67, r.y, kPlotBlack}, {69, r.y, kPlotBlack},
                  {70, r.y, kPlotRed}, {573, r.y, kPlotBlack}, {575, r.y, kPlotRed}, {576, r.y, kPlotNothing}},
                 what);
    int blue = 0;
    // Row 156 is 146 below the top, and 146 mod 6 = 2 falls on a blue dot of the vertical lines,
    // so a grid showing over or through the trigger line would be counted.
    for (int x = 0; x < kClientWidth; ++x) blue += canvas.Pixel(x, r.y) == kPlotBlue;
    EXPECT_EQ(blue, 0) << what;
    if (r.y != 160) ExpectPixels(canvas, {{70, 160, kPlotBlue}}, what + ": the centre line stays");
  }
}

TEST(ScopeSamples, EachIsOneGreenPixelAtItsColumn) {
  PlotCanvas canvas(kClientWidth, kClientHeight);
  DrawScopePlotArea(canvas, 0);
  // The column is 64 plus the index, the row 160 minus value / 218 rounded toward zero: 32767 /
  // 218 gives 150, so row 10.
  const std::vector<ScopeSample> samples{{0, 32767}, {1, -32768}, {2, 218}, {511, -218}};
  DrawScopeSamples(canvas, samples);
  ExpectPixels(canvas,
               {{64, 10, kPlotGreen}, {65, 310, kPlotGreen}, {66, 159, kPlotGreen}, {575, 161, kPlotGreen},
                {64, 11, kPlotBlue}, {66, 158, kPlotBlack}, {67, 159, kPlotBlack}},
               "samples");
}

TEST(PlotCanvasDrawing, ClipsAtTheEdgesAndLeavesTheLastPointOfALine) {
  PlotCanvas canvas(8, 4);
  canvas.SetPixel(-1, 0, kPlotRed);
  canvas.SetPixel(8, 0, kPlotRed);
  canvas.SetPixel(0, 4, kPlotRed);
  canvas.FillRect(-5, -5, 100, 100, kPlotBlack);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(canvas.Pixel(x, y), kPlotBlack);
  canvas.Line({kPlotGreen}, 0, 0, 3, 3);
  ExpectPixels(canvas, {{0, 0, kPlotGreen}, {1, 1, kPlotGreen}, {2, 2, kPlotGreen}, {3, 3, kPlotBlack}}, "diagonal");
  // Ends far outside the canvas, beyond even 16 bits, must still cover columns 0 to 7.
  canvas.Line({kPlotRed}, -40000, 1, 40000, 1);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas.Pixel(x, 1), kPlotRed) << x;
  canvas.Line({kPlotBlue}, 5, 3, 5, 3);
  EXPECT_EQ(canvas.Pixel(5, 3), kPlotBlack) << "a line of no length draws nothing";
  // Reading outside the canvas gives the same colour as a pixel never drawn.
  EXPECT_EQ(canvas.Pixel(9, 9), kPlotNothing);
}

}  // namespace
}  // namespace marlix
