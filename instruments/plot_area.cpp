#include "plot_area.h"

namespace marlix {

void DrawGraticule(PlotCanvas& canvas) {
  const PlotPen blue{kPlotBlue, PlotPen::Style::Dot, kPlotBlack};
  const TPlotRect& r = kPlotRect;
  canvas.FillRect(r.Left, r.Top, r.Right, r.Bottom, kPlotBlack);
  // The lowest points (a sample of 0x8000, a bin of 0) fall on the row below the rectangle;
  // the erase takes them too, back to the dialog's own background.
  canvas.FillRect(r.Left, r.Bottom, r.Right, r.Bottom + 1, kPlotNothing);
  // The border runs along the rectangle's outermost pixels, as a rectangle's outline does.
  canvas.Line(blue, r.Left, r.Top, r.Right, r.Top);
  canvas.Line(blue, r.Left, r.Bottom - 1, r.Right, r.Bottom - 1);
  canvas.Line(blue, r.Left, r.Top, r.Left, r.Bottom);
  canvas.Line(blue, r.Right - 1, r.Top, r.Right - 1, r.Bottom);
  for (const int x : kGridX) canvas.Line(blue, x, r.Top, x, r.Bottom);
  for (const int y : kGridY) canvas.Line(blue, r.Left, y, r.Right, y);
}

}  // namespace marlix
