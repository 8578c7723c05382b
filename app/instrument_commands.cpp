// The Instruments commands of the main window.

#include "funcgen_dialog.h"
#include "instrument_dialog.h"
#include "marlix_window.h"
#include "scope_dialog.h"
#include "spectrum_dialog.h"
#include "tick_clock.h"

namespace marlix {

void TMarlixWindow::RunInstrument(std::unique_ptr<TInstrumentDialog> dialog) {
  // Set only once the instrument is built: its handshake runs before any Poll may reach it.
  SetOpenInstrument(dialog.get());
  dialog->exec();
  // After Exit the rest of a frame on its way is no text for the console: it is dropped until
  // the monitor's prompt.
  if (dialog->EndedByExit()) afterExit_.Begin(Ticks().Now());
  dialog.reset();
  SetOpenInstrument(nullptr);
}

void TMarlixWindow::CMFuncGen() { RunInstrument(std::make_unique<TFuncGenDialog>(this, "DIALOG_FUNCGEN")); }

void TMarlixWindow::CMSpectrum() { RunInstrument(std::make_unique<TSpectrumDialog>(this, "DIALOG_SPA")); }

void TMarlixWindow::CMScope() { RunInstrument(std::make_unique<TScopeDialog>(this, "DIALOG_OSC")); }

}  // namespace marlix
