#pragma once
// Pictures of a plot that stand alone: the plot with its scales, units and values, the
// settings, the measurements and the date around it, as PNG (at 1x or 2x) or SVG; and the
// anti-aliased line style of the traces. On Qt's painting only, so that marlix-capture makes
// the same pictures as the dialogs without a window.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <span>

#include "plot_axes.h"
#include "plot_canvas.h"
#include "scope_model.h"
#include "spectrum_model.h"

namespace marlix {

/** What a picture shows. */
struct TPictureSheet {
  QString Title;      // "Oscilloscope"
  QImage Plot;        // the plot as shown (PlotImage, with what is drawn over it)
  TPlotAxes Axes;
  QStringList Lines;  // below the plot: the settings, the measurements, the date
};

/** The plot's pixels of a canvas as a picture (x 64 to 575, y 10 to 310), black where nothing
    was drawn. */
QImage PlotImage(const PlotCanvas& canvas);

/** The sheet as a picture: scale 1 for the screen, 2 for documents (every length doubled, the
    plot's pixels each a 2 x 2 block). */
QImage SheetImage(const TPictureSheet& sheet, int scale);
/** The sheet as SVG: the scales and texts as text and lines, the plot as an embedded picture. */
QByteArray SheetSvg(const TPictureSheet& sheet);
/** The bytes of the file that a path asks for: SVG for a name ending in ".svg" (any case), else
    PNG at the scale. */
QByteArray SheetFile(const TPictureSheet& sheet, const QString& path, int scale);

/** The samples as an anti-aliased green line through (64 + index, SampleY), broken where
    samples are missing, painted into the canvas (over what is there). */
void PaintScopeLines(PlotCanvas& canvas, std::span<const ScopeSample> samples);
/** The spectrum's polyline as DrawSpectrum draws it, from (64, 160) and broken at missing bins,
    but anti-aliased. */
void PaintSpectrumLines(PlotCanvas& canvas, std::span<const SpectrumPoint> points);

}  // namespace marlix
