#pragma once
// The spectrum analyzer dialog.

#include <QLabel>
#include <QRadioButton>
#include <string>
#include <string_view>
#include <vector>

#include "plot_dialog.h"
#include "spectrum_model.h"
#include "spectrum_pointer.h"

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
 * The plot's menu saves the bins of the last frame, and the readout tells its peak bin. The row
 * below the plot's black area is where bins of value 0 lie. The strip tells the peak's
 * frequency and level, which a small yellow marker over the trace points at, the frequency and
 * level of the bin under the pointer (or of the peak a few pixels from it, PickBin), and of two
 * cursors that clicks place on bins (A, B, and a third click starts over with A), with their
 * differences in hertz and decibels. The cursors are dashed vertical lines over the picture,
 * A yellow and B orange, as the oscilloscope's are.
 */
class TSpectrumDialog : public TPlotDialog {
  Q_OBJECT

 public:
  TSpectrumDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName);

  const SpectrumModel& Model() const { return model_; }
  const std::vector<SpectrumPoint>& LastFrame() const { return lastFrame_; }
  const SpectrumCursors& Cursors() const { return cursors_; }
  /** Takes both cursors away. */
  void ClearCursors();

  // The control objects, by their template ids.
  QRadioButton* LinearAmp = Control<QRadioButton>(104);
  QRadioButton* LogAmp = Control<QRadioButton>(105);
  QRadioButton* PersistOff = Control<QRadioButton>(121);
  QRadioButton* PersistInteg = Control<QRadioButton>(123);
  QRadioButton* PersistMaxHold = Control<QRadioButton>(122);
  QLabel* PortText = Control<QLabel>(125);  // the input's label

 private:
  // The buttons.
  void Start() override;
  void VertUp() override;
  void VertDown() override;
  void SweepUp() override;
  void SweepDown() override;
  void NextPort();
  /** The "Max Hold" radio button's click: the whole hold to 0. */
  void ClearHold();

  std::vector<QAbstractButton*> InitialSelection() const override;
  /** Volts per division, the span and the input. */
  void ShowSettings() override;
  void DrawFrame() override;
  /** The graticule into the canvas, erasing the trace. */
  void DrawPlotArea();
  Persistence SelectedPersistence() const;
  bool HasData() const override;
  /** SpectrumCsv of the last frame. */
  std::string DataCsv() const override;
  /** PeakText of the last drawn frame. */
  std::string FrameReadout() const override;
  /** PeakFrequencyText of the last drawn frame, PointerLevelText of the pointer. */
  TStripTexts StripTexts() const override;
  /** The peak's marker: a small triangle just above the peak's point (below it when the
      peak is at the top of the plot), pointing at it; and the cursors. */
  void PaintOverlay(QPainter& painter, QPoint origin) const override;
  void PlotClicked(PlotPoint at) override;
  /** "Clear cursors" and "Save picture with cursors...". */
  void AddPlotActions(QMenu& menu) override;
  void RequestAgain() override;
  void KeepSettings(TInstrumentSettings& kept) const override;
  TPictureSheet SheetOfSettings() const override;

  SpectrumModel model_;
  std::vector<SpectrumPoint> lastFrame_;
  SpectrumCursors cursors_;
};

}  // namespace marlix
