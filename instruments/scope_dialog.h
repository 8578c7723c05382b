#pragma once
// The oscilloscope dialog.

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <string>
#include <string_view>
#include <vector>

#include "plot_dialog.h"
#include "scope_model.h"
#include "scope_measure.h"
#include "scope_readout.h"

namespace marlix {

/**
 * The oscilloscope ("DIALOG_OSC"): starts the board's program "1"; Start sends the trigger,
 * sweep, gain and input settings as one command line; each frame that comes back is drawn as
 * 512 green points over the graticule and the trigger line. In recurrent sweep a drawn frame
 * asks for the next one at once. The radio buttons and the check box act only through the next
 * command line.
 *
 * The plot's menu saves the samples of the last frame, and the readout tells the last frame's
 * extremes and the frame rate. The strip measures the last frame in the units of the current
 * settings, tells the time and voltage of the pointer over the plot, and of two cursors that
 * clicks place: A, B, and a third click starts over with A. The cursors are drawn over the
 * picture as dashed vertical lines, A yellow and B orange, where the picture is black (so the
 * trace and the grid show through); only "Save picture with cursors..." puts them into a
 * saved picture.
 */
class TScopeDialog : public TPlotDialog {
  Q_OBJECT

 public:
  TScopeDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName);

  const ScopeModel& Model() const { return model_; }
  const std::vector<ScopeSample>& LastFrame() const { return lastFrame_; }
  /** How many frames have been drawn since the dialog was made. */
  int FramesDrawn() const { return framesDrawn_; }
  const ScopeCursors& Cursors() const { return cursors_; }
  /** Takes both cursors away. */
  void ClearCursors();

  // The control objects, by their template ids.
  QRadioButton* PosSlope = Control<QRadioButton>(104);
  QRadioButton* NegSlope = Control<QRadioButton>(105);
  QRadioButton* PersistOff = Control<QRadioButton>(112);
  QRadioButton* PersistInf = Control<QRadioButton>(113);
  QLabel* PortText = Control<QLabel>(123);  // the input's label
  QCheckBox* AutoTrigger = Control<QCheckBox>(121);

 private:
  // The buttons.
  void Start() override;
  void RaiseLevel();
  void LowerLevel();
  void VertUp() override;
  void VertDown() override;
  void SweepUp() override;
  void SweepDown() override;
  void NextPort();

  std::vector<QAbstractButton*> InitialSelection() const override;
  /** Volts per division, the sweep's set-up text and the input. */
  void ShowSettings() override;
  void ShowVolts();
  void DrawFrame() override;
  /** The graticule and the trigger line into the canvas, erasing the trace. */
  void DrawPlotArea();
  bool HasData() const override;
  /** SamplesCsv of the last frame at the current volts per division. */
  std::string DataCsv() const override;
  /** ReadoutText of the last frame and the frame rate. */
  std::string FrameReadout() const override;
  /** MeasurementText of the last frame, CursorText of the pointer and the cursors. */
  TStripTexts StripTexts() const override;
  void RequestAgain() override;
  /** MeetsTrigger at the trigger level and the slope now selected. */
  bool FrameMeetsTrigger() const override;
  void KeepSettings(TInstrumentSettings& kept) const override;
  TPictureSheet SheetOfSettings() const override;
  /** The cursors, as dashed vertical lines across the plot. */
  void PaintOverlay(QPainter& painter, QPoint origin) const override;
  void PlotClicked(PlotPoint at) override;
  /** "Clear cursors" and "Save picture with cursors...". */
  void AddPlotActions(QMenu& menu) override;

  ScopeModel model_;
  std::vector<ScopeSample> lastFrame_;
  FrameRateMeter frameRate_;
  ScopeCursors cursors_;
  int framesDrawn_ = 0;
};

}  // namespace marlix
