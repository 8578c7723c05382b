/*
 * Drives the oscilloscope dialog on top of TPlotDialog. The trigger level, gain step, sweep and
 * input live in model_, while slope and automatic trigger are read from their buttons whenever a
 * command line is built or a frame is tested. A received frame is parsed into lastFrame_, and the
 * trace, samples file, readout and strip are all derived from it. Volts and times use the settings
 * at the moment of the call, so changing a step rescales the numbers of a frame already on screen.
 */
#include "scope_dialog.h"

#include <QMenu>
#include <QPainter>
#include <string>

#include "help_window.h"
#include "plot_axes.h"

namespace marlix {

// Remembered settings must reach model_ before the first drawing, because the trigger line's row
// comes from model_.TriggerLevel.
TScopeDialog::TScopeDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName)
    : TPlotDialog(parent, line, resourceName, kScopeDigit, kScopeHelpContext,
                  TPlotFiles{QStringLiteral("scope.png"), tr("Save samples..."), tr("Save samples"),
                             QStringLiteral("scope.csv")}) {
  OnClicked(106, [this] { RaiseLevel(); });
  OnClicked(107, [this] { LowerLevel(); });
  OnClicked(122, [this] { NextPort(); });
  if (Kept().RememberSettings) {
    model_.SweepMs = Kept().Scope.SweepMs;
    model_.VertStep = Kept().Scope.VertStep;
    model_.TriggerLevel = Kept().Scope.TriggerLevel;
    model_.InputPort = Kept().Scope.InputPort;
  }
  // The first paint shows the empty plot area.
  DrawScopePlotArea(CanvasForDrawing(), model_.TriggerLevel);
  // Comes last, when model_ and the canvas are already set up.
  RunHandshake(kScopeDigit);
}

// Slope and automatic trigger are restored, but the dialog opens in recurrent sweep with
// persistence off even when settings are remembered.
std::vector<QAbstractButton*> TScopeDialog::InitialSelection() const {
  if (!Kept().RememberSettings) return {PosSlope, RecurSweep, PersistOff, AutoTrigger};
  std::vector<QAbstractButton*> checked{Kept().Scope.PositiveSlope ? PosSlope : NegSlope, RecurSweep, PersistOff};
  // A check box that is off is simply left out, whereas one of the two slope buttons has to be
  // named.
  if (Kept().Scope.AutoTrigger) checked.push_back(AutoTrigger);
  return checked;
}

void TScopeDialog::ShowSettings() {
  SetText(VertText, VoltsText(model_.VertStep));
  // A remembered sweep shows the ladder's text; the first opening the set-up's own.
  SetText(SweepText, Kept().RememberSettings ? marlix::SweepText(model_.SweepMs) : kSetupSweepText);
  SetText(PortText, InputLabel(model_.InputPort));
}

void TScopeDialog::RequestAgain() { RequestFrame(model_.CommandFields(PosSlope->isChecked(), AutoTrigger->isChecked())); }

// Parses the receiver's text itself, because lastFrame_ still holds the previously drawn frame
// until DrawFrame replaces it.
bool TScopeDialog::FrameMeetsTrigger() const {
  return MeetsTrigger(ParseScopeFrame(Receiver().FrameText()), model_.TriggerLevel, PosSlope->isChecked());
}

// The values are assigned by position, so their order must match the fields of kept.Scope that the
// constructor reads back.
void TScopeDialog::KeepSettings(TInstrumentSettings& kept) const {
  kept.Scope = {model_.SweepMs, model_.VertStep, model_.TriggerLevel, PosSlope->isChecked(), AutoTrigger->isChecked(),
                model_.InputPort};
}

TPictureSheet TScopeDialog::SheetOfSettings() const {
  TPictureSheet sheet;
  sheet.Title = tr("Oscilloscope");
  sheet.Axes = ScopeAxes(model_.SweepMs, model_.VertStep);
  sheet.Lines << QString::fromStdString(ScopeSettingsText(model_.SweepMs, model_.VertStep, model_.TriggerLevel,
                                                          PosSlope->isChecked(), AutoTrigger->isChecked(),
                                                          model_.InputPort));
  return sheet;
}

// Blanks the plot only for a single sweep without persistence; infinite persistence has to keep
// its earlier traces. lastFrame_ is not emptied, so the samples can still be saved until the next
// frame is drawn.
void TScopeDialog::Start() {
  if (SingleSweep->isChecked() && PersistOff->isChecked()) DrawPlotArea();
  const bool positiveSlope = PosSlope->isChecked();
  const bool autoTrigger = AutoTrigger->isChecked();
  RequestFrame(model_.CommandFields(positiveSlope, autoTrigger));
}

// The line can move only by redrawing the whole plot area, which also erases the trace. From level
// 0 a click gives 1000, and the line goes from row 160 to 160 - 1000 / 213 = 156. At 32000 the
// model refuses and the trace stays.
void TScopeDialog::RaiseLevel() {
  if (model_.RaiseLevel()) DrawPlotArea();
}

void TScopeDialog::LowerLevel() {
  if (model_.LowerLevel()) DrawPlotArea();
}

// The drawn trace stays as it is, since a sample's row does not depend on the gain step. Only its
// meaning changes: 16350 counts read 0.4 V at step 2 and 0.8 V at step 1.
void TScopeDialog::VertUp() {
  if (model_.VertUp()) ShowVolts();
}

void TScopeDialog::VertDown() {
  if (model_.VertDown()) ShowVolts();
}

void TScopeDialog::SweepUp() {
  if (!model_.SweepUp()) return;
  // The qualifier is needed because inside the class SweepText names the label, which hides the
  // function.
  SetText(SweepText, marlix::SweepText(model_.SweepMs));
  ShowStrip();
}

void TScopeDialog::SweepDown() {
  if (!model_.SweepDown()) return;
  SetText(SweepText, marlix::SweepText(model_.SweepMs));
  ShowStrip();
}

void TScopeDialog::NextPort() {
  model_.NextPort();
  SetText(PortText, InputLabel(model_.InputPort));
}

void TScopeDialog::ShowVolts() {
  SetText(VertText, VoltsText(model_.VertStep));
  ShowReadout();
}

void TScopeDialog::DrawPlotArea() {
  DrawScopePlotArea(CanvasForDrawing(), model_.TriggerLevel);
  update(ShownPlot());
}

void TScopeDialog::DrawFrame() {
  // With infinite persistence this is skipped, so traces pile up on the canvas itself.
  if (PersistOff->isChecked()) DrawScopePlotArea(CanvasForDrawing(), model_.TriggerLevel);
  lastFrame_ = ParseScopeFrame(Receiver().FrameText());
  if (Trace() == TraceStyle::Lines)
    PaintScopeLines(CanvasForDrawing(), lastFrame_);
  else
    DrawScopeSamples(CanvasForDrawing(), lastFrame_);
  frameRate_.Add(FrameRateMeter::Clock::now());
  ++framesDrawn_;
  update(ShownPlot());
}

bool TScopeDialog::HasData() const { return !lastFrame_.empty(); }

std::string TScopeDialog::DataCsv() const {
  return SamplesCsv(lastFrame_, model_.VertStep, model_.SweepMs, SamplesCsvComment(model_, NowIso8601()));
}

std::string TScopeDialog::FrameReadout() const {
  return ReadoutText(StatsOf(lastFrame_, model_.VertStep), frameRate_.Rate(FrameRateMeter::Clock::now()));
}

TStripTexts TScopeDialog::StripTexts() const {
  const std::optional<ScopeMeasurements> measured = MeasureScopeFrame(lastFrame_, model_.VertStep, model_.SweepMs);
  TStripTexts texts;
  texts.Measurements = MeasurementText(measured, model_.VertStep);
  texts.Pointer = CursorText(Pointer(), cursors_, lastFrame_, model_.VertStep, model_.SweepMs);
  // The test of measured comes first because an empty frame has no measurements to look into.
  texts.OverRange = measured && measured->OverRange();
  texts.OverRangeTip = tr("Samples at the end of the scale: the values marked \u2265, \u2264 or * "
                          "are wrong by what was cut off.").toStdString();
  return texts;
}

void TScopeDialog::PaintOverlay(QPainter& painter, QPoint origin) const {
  if (cursors_.A) PaintCursorColumn(painter, origin, cursors_.A->X, kCursorAColor);
  if (cursors_.B) PaintCursorColumn(painter, origin, cursors_.B->X, kCursorBColor);
}

// Keeps the clicked point rather than a sample, so the cursor's voltage can follow the trace of
// later frames.
void TScopeDialog::PlotClicked(PlotPoint at) { cursors_.Place(at); }

void TScopeDialog::ClearCursors() {
  cursors_.Clear();
  update(ShownPlot());
  ShowStrip();
}

void TScopeDialog::AddPlotActions(QMenu& menu) {
  QAction* clear = menu.addAction(tr("Clear cursors"), this, &TScopeDialog::ClearCursors);
  clear->setEnabled(cursors_.Any());
  menu.addAction(tr("Save picture with cursors..."), this, [this] { SavePictureAs({PictureWithOverlay(), std::nullopt, 1}); });
}

}  // namespace marlix
