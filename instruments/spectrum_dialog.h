#pragma once
// The spectrum analyzer dialog.

#include <QImage>
#include <memory>
#include <string_view>
#include <vector>

#include "frame_receiver.h"
#include "instrument_dialog.h"
#include "plot_area.h"
#include "plot_canvas.h"
#include "spectrum_model.h"

class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;

namespace marlix {

/**
 * The spectrum analyzer ("DIALOG_SPA"): starts the board's program "2"; Start sends the span,
 * gain and input settings as one command line; each frame that comes back, 256 bins of a real
 * and an imaginary part, is drawn as a green polyline over the graticule, each bin at its
 * magnitude on the linear or logarithmic scale, held at its maximum or integrated over frames
 * as the persistence buttons select. In recurrent sweep a drawn frame asks for the next one at
 * once. Clicking "Max Hold" empties the hold; the other radio buttons act only through how the
 * next frame is drawn.
 *
 * The plot area is drawn into Canvas(), which stands for the dialog's device context; the paint
 * handler only shows it, so a covered and uncovered window keeps its trace. A right-click on the
 * plot offers the picture and the bins of the last frame, and the readout tells its peak bin;
 * none of that sends anything.
 */
class TSpectrumDialog : public TInstrumentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned long kHelpContextId = 3;

  TSpectrumDialog(QWidget* parent, std::string_view resourceName);
  ~TSpectrumDialog() override;

  /** The frame receiver with start digit "2"; a frame is drawn on the tick after it completed. */
  void Poll() override;

  // The buttons.
  void Start();
  void VertUp();
  void VertDown();
  void SweepUp();
  void SweepDown();
  void NextPort();
  /** The "Max Hold" radio button's click: the whole hold to 0. */
  void ClearHold();

  /** The plot area as a picture (x 64 to 575, y 10 to 310, the row below the black area, where
      bins of value 0 lie, over black), as it is shown. */
  QImage Picture() const;
  /** Writes Picture() as PNG; false when the file cannot be written. */
  bool SavePicture(const QString& path) const;
  /** Writes the bins of the last drawn frame as CSV (SpectrumCsv); false when the file cannot
      be written or no frame has been drawn. */
  bool SaveSpectrum(const QString& path) const;
  /** Puts Picture() on the clipboard. */
  void CopyPicture() const;
  /** The plot's right-click menu: "Save picture...", "Save spectrum...", "Copy picture". */
  std::unique_ptr<QMenu> MakePlotMenu();
  /** The readout of the last drawn frame (PeakText), empty before the first frame; while the
      line is lost, LostLineText instead. */
  QString Readout() const { return readout_; }

  const SpectrumModel& Model() const { return model_; }
  const FrameReceiver& Receiver() const { return receiver_; }
  const PlotCanvas& Canvas() const { return canvas_; }
  const std::vector<SpectrumPoint>& LastFrame() const { return lastFrame_; }

  // The control objects, by their template ids.
  QGroupBox* AmplitudeGroup;    // 103
  QGroupBox* SweepGroup;        // 108
  QGroupBox* PersistGroup;      // 111
  QRadioButton* LinearAmp;      // 104
  QRadioButton* LogAmp;         // 105
  QRadioButton* SingleSweep;    // 109
  QRadioButton* RecurSweep;     // 110
  QRadioButton* PersistOff;     // 121
  QRadioButton* PersistInteg;   // 123
  QRadioButton* PersistMaxHold;  // 122
  QLabel* VertText;             // 118, volts per division
  QLabel* SweepText;            // 119, hertz per division
  QLabel* PortText;             // 125, the input's label
  const TPlotRect PlotRect = kPlotRect;

 protected:
  void SetupWindow() override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  /** The graticule into the canvas, erasing the trace. */
  void DrawPlotArea();
  void DrawFrame();
  Persistence SelectedPersistence() const;
  void ShowReadout();
  void SavePictureAs();
  void SaveSpectrumAs();
  /** The pixels of the plot area, with the row below it where bins of value 0 lie. */
  QRect PlotPixels() const;
  /** The canvas as an image that shares its pixels; made afresh for each use, so that nothing
      keeps an older picture of the canvas under the same image. */
  QImage CanvasImage() const;

  SpectrumModel model_;
  FrameReceiver receiver_{kSpectrumDigit};
  PlotCanvas canvas_;
  std::vector<SpectrumPoint> lastFrame_;
  QString caption_;
  QString readout_;
};

}  // namespace marlix
