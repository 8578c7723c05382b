#pragma once
// What the instruments draw on: a picture of a dialog's client area that stands for its device
// context, so that a window which is covered and uncovered shows the same trace again.

#include <cstdint>
#include <vector>

namespace marlix {

/** A colour as 0xAARRGGBB; every colour drawn is opaque, 0 is "nothing drawn here". */
using PlotColor = uint32_t;
constexpr PlotColor kPlotNothing = 0x00000000;
constexpr PlotColor kPlotBlack = 0xFF000000;
constexpr PlotColor kPlotBlue = 0xFF0000FF;
constexpr PlotColor kPlotRed = 0xFFFF0000;
constexpr PlotColor kPlotGreen = 0xFF00FF00;

/** A dotted line is kDotOn pixels of the pen's colour, then kDotOff of its background,
    counted from the line's first point. */
constexpr int kDotOn = 3;
constexpr int kDotOff = 3;

struct PlotPen {
  enum class Style : uint8_t { Solid, Dot };
  PlotColor Color;
  Style Kind = Style::Solid;
  PlotColor Background = kPlotBlack;  // the gaps of a dotted line
};

/**
 * Pixels in rows from the top left corner (x to the right, y down), each a PlotColor, laid out
 * as a 32-bit ARGB image with width * 4 bytes a row. Drawing outside the canvas is clipped.
 */
class PlotCanvas {
 public:
  PlotCanvas(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  /** The pixel at (x, y); kPlotNothing outside the canvas. */
  PlotColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, PlotColor color);
  /** Fills the pixels from (left, top) up to, not including, (right, bottom). */
  void FillRect(int left, int top, int right, int bottom, PlotColor color);
  /** A line of width 1 from (x0, y0) towards (x1, y1); the last point is not drawn.
      Coordinates are taken as 16-bit values (clamped). */
  void Line(const PlotPen& pen, int x0, int y0, int x1, int y1);

  const PlotColor* Data() const { return pixels_.data(); }
  /** The pixels to draw into with another painter, in the same layout. */
  PlotColor* MutableData() { return pixels_.data(); }

 private:
  int width_;
  int height_;
  std::vector<PlotColor> pixels_;
};

}  // namespace marlix
