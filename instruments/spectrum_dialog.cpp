/*
 * Drives the spectrum analyzer dialog on top of TPlotDialog. Span, gain and input live in model_
 * and go out with each request, while the amplitude scale and persistence are read from the radio
 * buttons and applied here when a frame is drawn. DrawFrame passes the parsed bins through
 * model_.Display and keeps the result in lastFrame_. The file, readout, strip, cursors and peak
 * marker all work from those displayed bins, not from the received text.
 */
#include "spectrum_dialog.h"

#include <QMenu>
#include <QPainter>
#include <string>

#include "help_window.h"
#include "plot_axes.h"
#include "spectrum_readout.h"

namespace marlix {

// Remembered span, gain and input are copied into model_ before the handshake. The scale and
// persistence are not part of model_; InitialSelection restores them as checked buttons.
TSpectrumDialog::TSpectrumDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName)
    : TPlotDialog(parent, line, resourceName, kSpectrumDigit, kSpectrumHelpContext,
                  TPlotFiles{QStringLiteral("spectrum.png"), tr("Save spectrum..."), tr("Save spectrum"),
                             QStringLiteral("spectrum.csv")}) {
  // Every click of "Max Hold", also one on the button already selected, starts from an empty
  // hold; Integrate goes on from whatever is held.
  OnClicked(122, [this] { ClearHold(); });
  OnClicked(124, [this] { NextPort(); });
  if (Kept().RememberSettings) {
    model_.SpanStep = Kept().Spectrum.SpanStep;
    model_.VertStep = Kept().Spectrum.VertStep;
    model_.InputPort = Kept().Spectrum.InputPort;
  }
  // The first paint shows the empty plot area.
  DrawGraticule(CanvasForDrawing());
  RunHandshake(kSpectrumDigit);
}

// Names one button of each group. The sweep opens as recurrent even when the other settings are
// remembered.
std::vector<QAbstractButton*> TSpectrumDialog::InitialSelection() const {
  if (!Kept().RememberSettings) return {LinearAmp, RecurSweep, PersistOff};
  const Persistence mode = Kept().Spectrum.Mode;
  return {Kept().Spectrum.LogAmp ? LogAmp : LinearAmp, RecurSweep,
          mode == Persistence::MaxHold ? PersistMaxHold : mode == Persistence::Integrate ? PersistInteg : PersistOff};
}

// Takes no button states, unlike the oscilloscope's request: the scale and persistence are not
// sent to the board.
void TSpectrumDialog::RequestAgain() { RequestFrame(model_.CommandFields()); }

// Filled by position, so the order must match the fields of kept.Spectrum.
void TSpectrumDialog::KeepSettings(TInstrumentSettings& kept) const {
  kept.Spectrum = {model_.SpanStep, model_.VertStep, LogAmp->isChecked(), SelectedPersistence(), model_.InputPort};
}

TPictureSheet TSpectrumDialog::SheetOfSettings() const {
  TPictureSheet sheet;
  sheet.Title = tr("Spectrum Analyzer");
  sheet.Axes = SpectrumAxes(model_.SpanStep, model_.VertStep, LogAmp->isChecked());
  sheet.Lines << QString::fromStdString(SpectrumSettingsText(model_.SpanStep, model_.VertStep, LogAmp->isChecked(),
                                                             SelectedPersistence(), model_.InputPort));
  return sheet;
}

void TSpectrumDialog::ShowSettings() {
  SetText(VertText, marlix::VertText(model_.VertStep));
  SetText(SweepText, SpanText(model_.SpanStep));
  SetText(PortText, InputLabel(model_.InputPort));
}

void TSpectrumDialog::Start() {
  // A single sweep blanks the plot at once; a recurrent one keeps the old trace until the next
  // frame is drawn over it.
  if (SingleSweep->isChecked()) DrawPlotArea();
  RequestFrame(model_.CommandFields());
}

// Only the label needs renewing, because the peak, pointer and cursor texts are worked out without
// the gain step. The new step goes out with the next request.
void TSpectrumDialog::VertUp() {
  if (model_.VertUp()) SetText(VertText, marlix::VertText(model_.VertStep));
}

void TSpectrumDialog::VertDown() {
  if (model_.VertDown()) SetText(VertText, marlix::VertText(model_.VertStep));
}

void TSpectrumDialog::SweepUp() {
  if (!model_.SweepUp()) return;
  SetText(SweepText, SpanText(model_.SpanStep));
  // The strip turns bin numbers into frequencies by the span, so its texts change even though no
  // new frame has come.
  ShowStrip();
}

void TSpectrumDialog::SweepDown() {
  if (!model_.SweepDown()) return;
  SetText(SweepText, SpanText(model_.SpanStep));
  ShowStrip();
}

void TSpectrumDialog::NextPort() {
  model_.NextPort();
  SetText(PortText, InputLabel(model_.InputPort));
}

// Leaves lastFrame_ and the picture alone; the emptied hold shows once the next frame is drawn.
void TSpectrumDialog::ClearHold() { model_.ClearHold(); }

// Off is also the answer when none of the persistence buttons is checked.
Persistence TSpectrumDialog::SelectedPersistence() const {
  if (PersistMaxHold->isChecked()) return Persistence::MaxHold;
  if (PersistInteg->isChecked()) return Persistence::Integrate;
  return Persistence::Off;
}

void TSpectrumDialog::DrawPlotArea() {
  DrawGraticule(CanvasForDrawing());
  update(ShownPlot());
}

void TSpectrumDialog::DrawFrame() {
  // Cleared for every frame in every persistence mode, because held values come back from
  // model_.Display as part of the new polyline. The oscilloscope instead lets its traces
  // accumulate on the canvas.
  DrawGraticule(CanvasForDrawing());
  lastFrame_ = model_.Display(ParseSpectrumFrame(Receiver().FrameText()), LogAmp->isChecked(), SelectedPersistence());
  if (Trace() == TraceStyle::Lines)
    PaintSpectrumLines(CanvasForDrawing(), lastFrame_);
  else
    DrawSpectrum(CanvasForDrawing(), lastFrame_);
  update(ShownPlot());
}

bool TSpectrumDialog::HasData() const { return !lastFrame_.empty(); }

std::string TSpectrumDialog::DataCsv() const {
  return SpectrumCsv(lastFrame_, model_.SpanStep,
                     SpectrumCsvComment(model_, LogAmp->isChecked(), SelectedPersistence(), NowIso8601()));
}

std::string TSpectrumDialog::FrameReadout() const {
  return PeakText(PeakOf(lastFrame_));
}

TStripTexts TSpectrumDialog::StripTexts() const {
  const bool logAmp = LogAmp->isChecked();
  TStripTexts texts;
  texts.Measurements = PeakFrequencyText(PeakOf(lastFrame_), model_.SpanStep, logAmp);
  const std::string pointer = PointerBinText(Pointer(), lastFrame_, model_.SpanStep, logAmp);
  const std::string cursors = SpectrumCursorText(cursors_, lastFrame_, model_.SpanStep, logAmp);
  // The gap goes in only when both texts exist; otherwise one of them is empty and joining them
  // gives the other unchanged.
  texts.Pointer = pointer.empty() || cursors.empty() ? pointer + cursors : pointer + "   " + cursors;
  return texts;
}

// Only the column of the click matters: the cursor is stored as a bin's index, looked up in the
// last frame, and not as a point.
void TSpectrumDialog::PlotClicked(PlotPoint at) { cursors_.Place(lastFrame_, at.X); }

void TSpectrumDialog::ClearCursors() {
  // Clearing changes only the stored bins, so the plot must be repainted to lose the lines and the
  // strip renewed to lose their text.
  cursors_.Clear();
  update(ShownPlot());
  ShowStrip();
}

void TSpectrumDialog::AddPlotActions(QMenu& menu) {
  QAction* clear = menu.addAction(tr("Clear cursors"), this, &TSpectrumDialog::ClearCursors);
  clear->setEnabled(cursors_.Any());
  menu.addAction(tr("Save picture with cursors..."), this, [this] { SavePictureAs({PictureWithOverlay(), std::nullopt, 1}); });
}

void TSpectrumDialog::PaintOverlay(QPainter& painter, QPoint origin) const {
  if (cursors_.A) PaintCursorColumn(painter, origin, BinX(*cursors_.A), kCursorAColor);
  if (cursors_.B) PaintCursorColumn(painter, origin, BinX(*cursors_.B), kCursorBColor);
  const std::optional<SpectrumPoint> peak = PeakOf(lastFrame_);
  // The cursors are painted before this return, so they show even when there is no peak to mark.
  if (!peak) return;
  const int x = BinX(peak->Index);
  const int y = BinY(peak->Value);
  // Rows of a triangle, its tip 3 pixels from the point: widths 1, 3, 5, 7, 9.
  const bool above = y - kPlotRect.Top >= 8;
  // The base lies 7 rows from the point, so a marker above needs y at least 8 rows below the
  // plot's top. With the top at 10, a peak at y = 100 gets rows 97 up to 93, while one at y = 12
  // gets rows 15 down to 19. The last row spans x - 4 to x + 4.
  for (int row = 0; row < 5; ++row) {
    const int at = above ? y - 3 - row : y + 3 + row;
    for (int dx = -row; dx <= row; ++dx) PaintOverBlack(painter, origin, {x + dx, at}, kPeakMarkerColor);
  }
}

}  // namespace marlix
