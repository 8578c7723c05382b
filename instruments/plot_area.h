#pragma once
// The plot area that the oscilloscope and the spectrum analyzer share: where it lies in the
// dialog's client area and its graticule.

#include <array>
#include <cstdint>

#include "plot_canvas.h"

namespace marlix {

/** A rectangle in client pixels; right and bottom are the first pixels outside it. */
struct TPlotRect {
  int16_t Left, Top, Right, Bottom;
  bool operator==(const TPlotRect&) const = default;
};

constexpr TPlotRect kPlotRect{64, 10, 576, 310};

/** A point in client pixels, where the pointer is or a cursor was placed. */
struct PlotPoint {
  int X, Y;
  bool operator==(const PlotPoint&) const = default;
};

/** Eight divisions of 64 pixels across, four of 75 down; the centre line is y = 160. */
constexpr std::array<int, 7> kGridX = {128, 192, 256, 320, 384, 448, 512};
constexpr std::array<int, 3> kGridY = {85, 160, 235};

/**
 * The empty plot area: the rectangle filled black with a dotted blue border, seven dotted
 * vertical lines from y = 10 to 310 and three dotted horizontal lines from x = 64 to 576, the
 * gaps of every dotted line black. Each line is drawn from its left or top end, the later ones
 * over the earlier (border top, bottom, left, right; then the verticals; then the horizontals).
 * The row below the rectangle (y = 310, where the lowest points are drawn) is cleared to
 * kPlotNothing from x = 64 to 575, so an erase leaves no point of an earlier trace there.
 */
void DrawGraticule(PlotCanvas& canvas);

}  // namespace marlix
