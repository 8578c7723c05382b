#include "spectrum_dialog.h"

#include <string>

#include "help_window.h"
#include "spectrum_readout.h"

namespace marlix {

TSpectrumDialog::TSpectrumDialog(QWidget* parent, std::string_view resourceName)
    : TPlotDialog(parent, resourceName, kSpectrumDigit, kSpectrumHelpContext,
                  TPlotFiles{QStringLiteral("spectrum.png"), tr("Save spectrum..."), tr("Save spectrum"),
                             QStringLiteral("spectrum.csv")}) {
  // Every click of "Max Hold", also one on the button already selected, starts from an empty
  // hold; Integrate goes on from whatever is held.
  OnClicked(122, [this] { ClearHold(); });
  OnClicked(124, [this] { NextPort(); });
  // The first paint shows the empty plot area.
  DrawGraticule(CanvasForDrawing());
  RunHandshake(kSpectrumDigit);
}

std::vector<QAbstractButton*> TSpectrumDialog::InitialSelection() const { return {LinearAmp, RecurSweep, PersistOff}; }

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

void TSpectrumDialog::VertUp() {
  if (model_.VertUp()) SetText(VertText, marlix::VertText(model_.VertStep));
}

void TSpectrumDialog::VertDown() {
  if (model_.VertDown()) SetText(VertText, marlix::VertText(model_.VertStep));
}

void TSpectrumDialog::SweepUp() {
  if (model_.SweepUp()) SetText(SweepText, SpanText(model_.SpanStep));
}

void TSpectrumDialog::SweepDown() {
  if (model_.SweepDown()) SetText(SweepText, SpanText(model_.SpanStep));
}

void TSpectrumDialog::NextPort() {
  model_.NextPort();
  SetText(PortText, InputLabel(model_.InputPort));
}

void TSpectrumDialog::ClearHold() { model_.ClearHold(); }

Persistence TSpectrumDialog::SelectedPersistence() const {
  if (PersistMaxHold->isChecked()) return Persistence::MaxHold;
  if (PersistInteg->isChecked()) return Persistence::Integrate;
  return Persistence::Off;
}

void TSpectrumDialog::DrawPlotArea() {
  DrawGraticule(CanvasForDrawing());
  update(PlotPixels());
}

void TSpectrumDialog::DrawFrame() {
  DrawGraticule(CanvasForDrawing());
  lastFrame_ = model_.Display(ParseSpectrumFrame(Receiver().FrameText()), LogAmp->isChecked(), SelectedPersistence());
  DrawSpectrum(CanvasForDrawing(), lastFrame_);
  update(PlotPixels());
}

bool TSpectrumDialog::HasData() const { return !lastFrame_.empty(); }

std::string TSpectrumDialog::DataCsv() const { return SpectrumCsv(lastFrame_); }

std::string TSpectrumDialog::FrameReadout() const {
  return PeakText(PeakOf(lastFrame_));
}

}  // namespace marlix
