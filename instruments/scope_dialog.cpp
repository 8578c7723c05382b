#include "scope_dialog.h"

#include <string>

#include "help_window.h"

namespace marlix {

TScopeDialog::TScopeDialog(QWidget* parent, std::string_view resourceName)
    : TPlotDialog(parent, resourceName, kScopeDigit, kScopeHelpContext,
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
  if (model_.SweepUp()) SetText(SweepText, marlix::SweepText(model_.SweepMs));
}

void TScopeDialog::SweepDown() {
  if (model_.SweepDown()) SetText(SweepText, marlix::SweepText(model_.SweepMs));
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

std::string TScopeDialog::DataCsv() const { return SamplesCsv(lastFrame_, model_.VertStep); }

std::string TScopeDialog::FrameReadout() const {
  return ReadoutText(StatsOf(lastFrame_, model_.VertStep), frameRate_.Rate(FrameRateMeter::Clock::now()));
}

}  // namespace marlix
