#include "plot_view.h"

namespace marlix {

std::optional<PlotPoint> PlotView::ToCanvas(PlotPoint client) const {
  const int dx = client.X - kPlotRect.Left;
  const int dy = client.Y - kPlotRect.Top;
  if (dx < 0 || dy < 0 || dx >= ShownWidth() || dy >= ShownHeight()) return std::nullopt;
  return PlotPoint{kPlotRect.Left + dx * kPlotPixelsWide / ShownWidth(), kPlotRect.Top + dy * kPlotPixelsHigh / ShownHeight()};
}

PlotPoint PlotView::ToClient(PlotPoint canvas) const {
  const int dx = canvas.X - kPlotRect.Left;
  const int dy = canvas.Y - kPlotRect.Top;
  // The first client pixel whose canvas pixel is this one: ceil(d x shown / canvas).
  return PlotPoint{kPlotRect.Left + (dx * ShownWidth() + kPlotPixelsWide - 1) / kPlotPixelsWide,
                   kPlotRect.Top + (dy * ShownHeight() + kPlotPixelsHigh - 1) / kPlotPixelsHigh};
}

}  // namespace marlix
