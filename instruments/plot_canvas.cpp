/*
 * Keeps a picture as one row-major array and draws into it by overwriting, without blending; lines
 * go through SetPixel, so its bounds check clips them.
 */
#include "plot_canvas.h"

#include <algorithm>
#include <cstdlib>

namespace marlix {

// A negative size becomes 0, which leaves an empty canvas that ignores drawing.
PlotCanvas::PlotCanvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), kPlotNothing) {}

PlotColor PlotCanvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kPlotNothing;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void PlotCanvas::SetPixel(int x, int y, PlotColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = color;
}

void PlotCanvas::FillRect(int left, int top, int right, int bottom, PlotColor color) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  for (int y = top; y < bottom; ++y)
    std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + left, std::max(right - left, 0), color);
}

void PlotCanvas::Line(const PlotPen& pen, int x0, int y0, int x1, int y1) {
  // Coordinates are 16-bit, as on the classic desktop; that also bounds the walk below.
  const auto coordinate = [](int v) { return std::clamp(v, -32768, 32767); };
  x0 = coordinate(x0);
  y0 = coordinate(y0);
  x1 = coordinate(x1);
  y1 = coordinate(y1);
  // Bresenham's walk, one pixel a step along the longer axis.
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  // From (0,0) to (3,1) dx is 3, dy is -1 and error starts at 2; the walk draws (0,0), (1,0) and
  // (2,1), then stops on the undrawn end. Equal ends draw nothing.
  int error = dx + dy;
  for (int step = 0; x0 != x1 || y0 != y1; ++step) {
    // Steps outside the canvas count too, so clipping does not shift the dots.
    const bool on = pen.Kind == PlotPen::Style::Solid || step % (kDotOn + kDotOff) < kDotOn;
    SetPixel(x0, y0, on ? pen.Color : pen.Background);
    // Both tests use this one value, so a step can move diagonally.
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

}  // namespace marlix
