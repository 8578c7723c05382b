/*
 * Turns the pixels of a PlotCanvas into pictures and paints smooth traces back into them.
 * PaintSheet holds the whole layout of the sheet and draws on whatever painter it gets, so the PNG
 * and the SVG share one arrangement; SheetFile picks between them by the file's name. In the other
 * direction, the two trace painters cut their points into unbroken runs, which PaintPolylines
 * draws straight into the canvas's memory. Nothing is kept between calls.
 */
#include "plot_picture.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include "plot_area.h"
#include "plot_view.h"

namespace marlix {
namespace {

// The sheet's layout at scale 1, in pixels.
constexpr int kLeft = 76;       // room for the values of the vertical scale
constexpr int kTop = 44;        // the title and the vertical unit
constexpr int kRight = 24;
constexpr int kScaleRow = 18;   // the values of the horizontal scale
constexpr int kLineRow = 16;
constexpr int kBottom = 8;
constexpr int kFontPixels = 11;

QSize SheetSize(const TPictureSheet& sheet) {
  // The height has one row more than Lines, for the XPerDivision text: three lines take 16 * 4 =
  // 64 pixels. PaintSheet steps down by the same constants, so a row added there needs its room
  // here.
  return QSize(kLeft + kPlotPixelsWide + kRight,
               kTop + kPlotPixelsHigh + kScaleRow + kLineRow * (static_cast<int>(sheet.Lines.size()) + 1) + kBottom);
}

/** Draws the sheet at scale 1 on any painter (a picture's, scaled, or an SVG generator's). */
void PaintSheet(QPainter& painter, const TPictureSheet& sheet) {
  const QSize size = SheetSize(sheet);
  // SheetImage hands over an image with undefined pixels, so this fill has to cover the whole
  // sheet.
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  QFont font = painter.font();
  font.setPixelSize(kFontPixels);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QFontMetrics metrics(font);

  QFont title = font;
  title.setBold(true);
  painter.setFont(title);
  painter.drawText(QRect(kLeft, 4, kPlotPixelsWide, 16), Qt::AlignLeft | Qt::AlignVCenter, sheet.Title);
  painter.setFont(font);
  painter.drawText(QRect(4, 22, kLeft + 200, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(sheet.Axes.YPerDivision));

  const QRect plot(kLeft, kTop, kPlotPixelsWide, kPlotPixelsHigh);
  painter.drawImage(plot, sheet.Plot);
  // A pen of width 0 is cosmetic: it stays one device pixel wide when SheetImage scales the
  // painter.
  painter.setPen(QPen(Qt::black, 0));
  // drawRect puts its right and bottom lines just past the rectangle, so only the left and top
  // move out for the frame to surround the plot without covering it.
  painter.drawRect(plot.adjusted(-1, -1, 0, 0));

  // The values at the grid lines: 64 pixels a division across, 75 down.
  for (size_t i = 0; i < sheet.Axes.X.size(); ++i) {
    const int x = kLeft + 64 * static_cast<int>(i);
    painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 4);
    const QString text = QString::fromStdString(sheet.Axes.X[i]);
    const int width = metrics.horizontalAdvance(text);
    int left = x - width / 2;
    // The last value may stand too near the edge to be centred: at index 8, x is 588 on a sheet
    // 612 wide, so a text 60 wide moves from 558 to 550.
    if (i + 1 == sheet.Axes.X.size()) left = std::min(left, size.width() - width - 2);
    painter.drawText(left, plot.bottom() + 4 + metrics.ascent(), text);
  }
  for (size_t j = 0; j < sheet.Axes.Y.size(); ++j) {
    const int y = kTop + 75 * static_cast<int>(j);
    painter.drawLine(kLeft - 5, y, kLeft - 2, y);
    painter.drawText(QRect(0, y - 8, kLeft - 7, 16), Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(sheet.Axes.Y[j]));
  }
  int y = plot.bottom() + kScaleRow + 2;
  painter.drawText(QRect(kLeft, y, kPlotPixelsWide, kLineRow), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(sheet.Axes.XPerDivision));
  y += kLineRow;
  for (const QString& line : sheet.Lines) {
    painter.drawText(QRect(4, y, size.width() - 8, kLineRow), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += kLineRow;
  }
}

// The image borrows the canvas's pixels without copying them, so painting on it changes the
// canvas, and it must not outlive them.
QImage CanvasImage(PlotCanvas& canvas) {
  return QImage(reinterpret_cast<uchar*>(canvas.MutableData()), canvas.Width(), canvas.Height(), canvas.Width() * 4,
                QImage::Format_ARGB32_Premultiplied);
}

void PaintPolylines(PlotCanvas& canvas, const std::vector<QPolygonF>& lines) {
  QImage image = CanvasImage(canvas);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Keeps the soft edges and round caps of the line from spilling outside the plot.
  painter.setClipRect(QRect(kPlotRect.Left, kPlotRect.Top, kPlotPixelsWide, kPlotPixelsHigh));
  painter.setPen(QPen(QColor::fromRgb(kPlotGreen), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (const QPolygonF& line : lines) {
    // A polyline of one point draws nothing, so a sample with no neighbours is drawn as a dot.
    if (line.size() == 1)
      painter.drawPoint(line.front());
    else
      painter.drawPolyline(line);
  }
}

}  // namespace

QImage PlotImage(const PlotCanvas& canvas) {
  QImage picture(kPlotPixelsWide, kPlotPixelsHigh, QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  const QImage whole(reinterpret_cast<const uchar*>(canvas.Data()), canvas.Width(), canvas.Height(), canvas.Width() * 4,
                     QImage::Format_ARGB32_Premultiplied);
  painter.drawImage(QPoint(0, 0), whole, QRect(kPlotRect.Left, kPlotRect.Top, kPlotPixelsWide, kPlotPixelsHigh));
  return picture;
}

QImage SheetImage(const TPictureSheet& sheet, int scale) {
  scale = std::max(scale, 1);
  QImage image(SheetSize(sheet) * scale, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.scale(scale, scale);
  // Each pixel of the plot stays a sharp block.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::TextAntialiasing);
  PaintSheet(painter, sheet);
  painter.end();
  return image;
}

QByteArray SheetSvg(const TPictureSheet& sheet) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  const QSize size = SheetSize(sheet);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(sheet.Title);
  QPainter painter(&svg);
  PaintSheet(painter, sheet);
  // The generator writes the document out when painting ends, so bytes is complete only after
  // this.
  painter.end();
  return bytes;
}

QByteArray SheetFile(const TPictureSheet& sheet, const QString& path, int scale) {
  if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) return SheetSvg(sheet);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  SheetImage(sheet, scale).save(&buffer, "PNG");
  return bytes;
}

void PaintScopeLines(PlotCanvas& canvas, std::span<const ScopeSample> samples) {
  std::vector<QPolygonF> lines;
  int previous = -2;
  for (const ScopeSample& s : samples) {
    // Indexes 3, 4, 7 give two lines, 3 to 4 and 7 alone; a repeated index starts a new line too.
    if (s.Index != previous + 1 || lines.empty()) lines.emplace_back();
    // Through the pixels' centres, where the dots are drawn.
    lines.back() << QPointF(kPlotRect.Left + s.Index + 0.5, SampleY(s.Value) + 0.5);
    previous = s.Index;
  }
  PaintPolylines(canvas, lines);
}

void PaintSpectrumLines(PlotCanvas& canvas, std::span<const SpectrumPoint> points) {
  std::vector<QPolygonF> lines;
  int previous = -1;
  for (const SpectrumPoint& p : points) {
    // With previous at -1, bin 0 looks like a continuation, so the test for empty opens the first
    // line.
    if (lines.empty() || p.Index != previous + 1) {
      lines.emplace_back();
      // Only a run that begins at bin 0 gets the starting point at the left edge; one that resumes
      // after a gap begins at its own bin.
      if (p.Index == 0) lines.back() << QPointF(kPlotRect.Left + 0.5, 160.5);
    }
    lines.back() << QPointF(BinX(p.Index) + 0.5, BinY(p.Value) + 0.5);
    previous = p.Index;
  }
  PaintPolylines(canvas, lines);
}

}  // namespace marlix
