#pragma once
// The oscilloscope dialog.

#include <QImage>
#include <memory>
#include <string_view>
#include <vector>

#include "frame_receiver.h"
#include "instrument_dialog.h"
#include "plot_area.h"
#include "plot_canvas.h"
#include "scope_model.h"
#include "scope_readout.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;

namespace marlix {

/**
 * The oscilloscope ("DIALOG_OSC"): starts the board's program "1"; Start sends the trigger,
 * sweep, gain and input settings as one command line; each frame that comes back is drawn as
 * 512 green points over the graticule and the trigger line. In recurrent sweep a drawn frame
 * asks for the next one at once. The radio buttons and the check box act only through the next
 * command line.
 *
 * The plot area is drawn into Canvas(), which stands for the dialog's device context; the paint
 * handler only shows it, so a covered and uncovered window keeps its trace. A right-click on the
 * plot offers the picture and the samples of the last frame, and the window title tells the
 * last frame's extremes and the frame rate; none of that sends anything.
 */
class TScopeDialog : public TInstrumentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned long kHelpContextId = 1;

  TScopeDialog(QWidget* parent, std::string_view resourceName);
  ~TScopeDialog() override;

  /** The frame receiver with start digit "1"; a frame is drawn on the tick after it completed. */
  void Poll() override;

  // The buttons.
  void Start();
  void RaiseLevel();
  void LowerLevel();
  void VertUp();
  void VertDown();
  void SweepUp();
  void SweepDown();
  void NextPort();

  /** The plot area as a picture (x 64 to 575, y 10 to 310, the row below the black area over
      black), as it is shown. */
  QImage Picture() const;
  /** Writes Picture() as PNG; false when the file cannot be written. */
  bool SavePicture(const QString& path) const;
  /** Writes the samples of the last drawn frame as CSV (SamplesCsv) at the current volts per
      division; false when the file cannot be written or no frame has been drawn. */
  bool SaveSamples(const QString& path) const;
  /** Puts Picture() on the clipboard. */
  void CopyPicture() const;
  /** The plot's right-click menu: "Save picture...", "Save samples...", "Copy picture". */
  std::unique_ptr<QMenu> MakePlotMenu();
  /** The readout of the last frame (ReadoutText), empty before the first frame. */
  QString Readout() const { return readout_; }

  const ScopeModel& Model() const { return model_; }
  const FrameReceiver& Receiver() const { return receiver_; }
  const PlotCanvas& Canvas() const { return canvas_; }
  const std::vector<ScopeSample>& LastFrame() const { return lastFrame_; }
  /** How many frames have been drawn since the dialog was made. */
  int FramesDrawn() const { return framesDrawn_; }

  // The control objects, by their template ids.
  QGroupBox* TriggerGroup;   // 103
  QGroupBox* SweepGroup;     // 108
  QGroupBox* PersistGroup;   // 111
  QRadioButton* PosSlope;    // 104
  QRadioButton* NegSlope;    // 105
  QRadioButton* SingleSweep;  // 109
  QRadioButton* RecurSweep;  // 110
  QRadioButton* PersistOff;  // 112
  QRadioButton* PersistInf;  // 113
  QLabel* VertText;          // 118, volts per division
  QLabel* SweepText;         // 119, time per division
  QLabel* PortText;          // 123, the input's label
  QCheckBox* AutoTrigger;    // 121
  const TPlotRect PlotRect = kPlotRect;

 protected:
  void SetupWindow() override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  /** The graticule and the trigger line into the canvas, erasing the trace. */
  void DrawPlotArea();
  void DrawFrame();
  void ShowReadout();
  void ShowVolts();
  void SavePictureAs();
  void SaveSamplesAs();
  /** The pixels of the plot area, with the row below it where the extreme samples fall. */
  QRect PlotPixels() const;
  /** The canvas as an image that shares its pixels; made afresh for each use, so that nothing
      keeps an older picture of the canvas under the same image. */
  QImage CanvasImage() const;

  ScopeModel model_;
  FrameReceiver receiver_{kScopeDigit};
  PlotCanvas canvas_;
  std::vector<ScopeSample> lastFrame_;
  FrameRateMeter frameRate_;
  int framesDrawn_ = 0;
  QString caption_;
  QString readout_;
};

}  // namespace marlix
