// The Instruments commands of the main window.

#include "funcgen_dialog.h"
#include "instrument_dialog.h"
#include "marlix_window.h"
#include "scope_dialog.h"
#include "spectrum_dialog.h"

namespace marlix {

void TMarlixWindow::RunInstrument(std::unique_ptr<TInstrumentDialog> dialog) {
  // Set only once the instrument is built: its handshake runs before any Poll may reach it.
  SetOpenInstrument(dialog.get());
  dialog->exec();
  dialog.reset();
  SetOpenInstrument(nullptr);
}

void TMarlixWindow::CMFuncGen() { RunInstrument(std::make_unique<TFuncGenDialog>(this, line_, "DIALOG_FUNCGEN")); }

void TMarlixWindow::CMSpectrum() { RunInstrument(std::make_unique<TSpectrumDialog>(this, line_, "DIALOG_SPA")); }

void TMarlixWindow::CMScope() { RunInstrument(std::make_unique<TScopeDialog>(this, line_, "DIALOG_OSC")); }

}  // namespace marlix
