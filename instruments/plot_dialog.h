#pragma once
// The common base of the instrument dialogs that draw a plot.

#include <QImage>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "instrument_dialog.h"
#include "plot_area.h"
#include "plot_canvas.h"

class QMenu;

namespace marlix {

/** What an instrument calls the files its plot menu saves; the texts are shown as given. */
struct TPlotFiles {
  QString PictureName;  // suggested name of the picture, "scope.png"
  QString DataAction;   // the menu text for the data, "Save samples..."
  QString DataTitle;    // the file dialog's and the error box's caption, "Save samples"
  QString DataName;     // suggested name of the data file, "scope.csv"
};

/**
 * An instrument dialog with a plot area. The plot is drawn into Canvas(), which stands for the
 * dialog's device context; the paint handler only shows it, so a covered and uncovered window
 * keeps its trace. A right-click on the plot offers the picture and the data of the last frame,
 * and the window title is the caption, followed by " — " and the readout when there is one;
 * none of that sends anything.
 *
 * The canvas is as large as the dialog's client area; a derived instrument draws its empty plot
 * area into it in its constructor, before RunHandshake.
 */
class TPlotDialog : public TInstrumentDialog {
  Q_OBJECT

 public:
  TPlotDialog(QWidget* parent, std::string_view resourceName, TPlotFiles files);
  ~TPlotDialog() override;

  /** The plot area as a picture (x 64 to 575, y 10 to 310, the row below the black area over
      black), as it is shown. */
  QImage Picture() const;
  /** Writes Picture() as PNG, replacing the file only once all of it is written; false, the
      old file untouched and the reason in *error, when it cannot be written. */
  bool SavePicture(const QString& path, QString* error = nullptr) const;
  /** Puts Picture() on the clipboard. */
  void CopyPicture() const;
  /** The plot's right-click menu: "Save picture...", the data's action (enabled once there is a
      frame to save), "Copy picture". */
  std::unique_ptr<QMenu> MakePlotMenu();
  /** The readout of the last frame, empty before the first frame; while the line is lost,
      LostLineText instead. */
  QString Readout() const { return readout_; }

  /** Writes DataCsv() as SavePicture writes the picture; false, with the reason, when the file
      cannot be written or no frame has been drawn. */
  bool SaveData(const QString& path, QString* error = nullptr) const;

  const PlotCanvas& Canvas() const { return canvas_; }

 protected:
  /** Whether a frame has been drawn whose data can be saved. */
  virtual bool HasData() const = 0;
  /** The data of the last drawn frame as CSV. */
  virtual std::string DataCsv() const = 0;
  /** The readout of the last drawn frame; empty when there is nothing to tell. */
  virtual std::string FrameReadout() const = 0;

  /** Sets the readout and, when it changed, the window title. */
  void ShowReadout();
  /** The pixels of the plot area, with the row below it where the lowest points fall. */
  QRect PlotPixels() const;

  /** The canvas, to draw into; the caller updates the pixels it drew. */
  PlotCanvas& CanvasForDrawing() { return canvas_; }

  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SavePictureAs();
  void SaveDataAs();
  /** The canvas as an image that shares its pixels; made afresh for each use, so that nothing
      keeps an older picture of the canvas under the same image. */
  QImage CanvasImage() const;

  TPlotFiles files_;
  PlotCanvas canvas_;
  QString readout_;
};

}  // namespace marlix
