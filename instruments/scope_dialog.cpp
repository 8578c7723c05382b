#include "scope_dialog.h"

#include <QMenu>
#include <QPainter>
#include <string>

#include "help_window.h"

namespace marlix {

TScopeDialog::TScopeDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName)
    : TPlotDialog(parent, line, resourceName, kScopeDigit, kScopeHelpContext,
                  TPlotFiles{QStringLiteral("scope.png"), tr("Save samples..."), tr("Save samples"),
                             QStringLiteral("scope.csv")}) {
  OnClicked(106, [this] { RaiseLevel(); });
  OnClicked(107, [this] { LowerLevel(); });
  OnClicked(122, [this] { NextPort(); });
  // The first paint shows the empty plot area.
  DrawScopePlotArea(CanvasForDrawing(), model_.TriggerLevel);
  RunHandshake(kScopeDigit);
}

std::vector<QAbstractButton*> TScopeDialog::InitialSelection() const {
  return {PosSlope, RecurSweep, PersistOff, AutoTrigger};
}

void TScopeDialog::ShowSettings() {
  SetText(VertText, VoltsText(model_.VertStep));
  SetText(SweepText, kSetupSweepText);
  SetText(PortText, InputLabel(model_.InputPort));
}

void TScopeDialog::Start() {
  if (SingleSweep->isChecked() && PersistOff->isChecked()) DrawPlotArea();
  const bool positiveSlope = PosSlope->isChecked();
  const bool autoTrigger = AutoTrigger->isChecked();
  RequestFrame(model_.CommandFields(positiveSlope, autoTrigger));
}

void TScopeDialog::RaiseLevel() {
  if (model_.RaiseLevel()) DrawPlotArea();
}

void TScopeDialog::LowerLevel() {
  if (model_.LowerLevel()) DrawPlotArea();
}

void TScopeDialog::VertUp() {
  if (model_.VertUp()) ShowVolts();
}

void TScopeDialog::VertDown() {
  if (model_.VertDown()) ShowVolts();
}

void TScopeDialog::SweepUp() {
  if (!model_.SweepUp()) return;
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
  update(PlotPixels());
}

void TScopeDialog::DrawFrame() {
  if (PersistOff->isChecked()) DrawScopePlotArea(CanvasForDrawing(), model_.TriggerLevel);
  lastFrame_ = ParseScopeFrame(Receiver().FrameText());
  DrawScopeSamples(CanvasForDrawing(), lastFrame_);
  frameRate_.Add(FrameRateMeter::Clock::now());
  ++framesDrawn_;
  update(PlotPixels());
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
  texts.OverRange = measured && measured->OverRange();
  texts.OverRangeTip = tr("Samples at the end of the scale: the values marked \u2265, \u2264 or * "
                          "are wrong by what was cut off.").toStdString();
  return texts;
}

void TScopeDialog::PaintOverlay(QPainter& painter, QPoint origin) const {
  const auto line = [&](const std::optional<PlotPoint>& cursor, QRgb color) {
    if (!cursor) return;
    for (int y = kPlotRect.Top; y < kPlotRect.Bottom; ++y)
      if ((y - kPlotRect.Top) % (kDashOn + kDashOff) < kDashOn) PaintOverBlack(painter, origin, {cursor->X, y}, color);
  };
  line(cursors_.A, kCursorAColor);
  line(cursors_.B, kCursorBColor);
}

void TScopeDialog::PlotClicked(PlotPoint at) { cursors_.Place(at); }

void TScopeDialog::ClearCursors() {
  cursors_.Clear();
  update(PlotPixels());
  ShowStrip();
}

void TScopeDialog::AddPlotActions(QMenu& menu) {
  QAction* clear = menu.addAction(tr("Clear cursors"), this, &TScopeDialog::ClearCursors);
  clear->setEnabled(cursors_.Any());
  menu.addAction(tr("Save picture with cursors..."), this, [this] { SavePictureAs(PictureWithOverlay()); });
}

}  // namespace marlix
