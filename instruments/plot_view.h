#pragma once
// Where the plot is shown when its dialog is enlarged: the canvas keeps its pixels at the
// template's size, and the shown plot stretches over what the dialog gained.

#include <optional>

#include "plot_area.h"

namespace marlix {

/** The plot's pixels in the canvas, the row below the black area (where the lowest points
    fall) included: 512 columns from x = 64, 301 rows from y = 10. */
constexpr int kPlotPixelsWide = kPlotRect.Right - kPlotRect.Left;
constexpr int kPlotPixelsHigh = kPlotRect.Bottom - kPlotRect.Top + 1;

/**
 * The shown plot of a dialog that is ExtraWidth and ExtraHeight pixels larger than its template
 * (never smaller): its top left corner stays at (64, 10), and it is kPlotPixelsWide + ExtraWidth
 * wide and kPlotPixelsHigh + ExtraHeight high. At the template's size it is the canvas's plot
 * pixel for pixel.
 */
struct PlotView {
  int ExtraWidth = 0;
  int ExtraHeight = 0;

  bool OneToOne() const { return ExtraWidth == 0 && ExtraHeight == 0; }
  int ShownWidth() const { return kPlotPixelsWide + ExtraWidth; }
  int ShownHeight() const { return kPlotPixelsHigh + ExtraHeight; }
  /** The canvas pixel that a client pixel of the shown plot shows; none outside it. */
  std::optional<PlotPoint> ToCanvas(PlotPoint client) const;
  /** The first client column and row that show a canvas pixel of the plot. */
  PlotPoint ToClient(PlotPoint canvas) const;
};

}  // namespace marlix
