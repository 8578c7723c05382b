#include "instrument_commands.h"

#include <utility>

#include "board_line.h"
#include "exit_drain.h"
#include "funcgen_dialog.h"
#include "instrument_dialog.h"
#include "qt_desktop.h"
#include "scope_dialog.h"
#include "spectrum_dialog.h"

namespace marlix {

TInstrumentCommands::TInstrumentCommands(QWidget& window, TBoardLine& line, TFileChooser& chooser,
                                         ExitDrain& afterExit, std::function<void(TInstrumentPoll*)> setOpen)
    : window_(window), line_(line), chooser_(chooser), afterExit_(afterExit), setOpen_(std::move(setOpen)) {}

void TInstrumentCommands::RunInstrument(std::unique_ptr<TInstrumentDialog> dialog) {
  // Set only once the instrument is built: its handshake runs before any Poll may reach it.
  setOpen_(dialog.get());
  dialog->exec();
  // After Exit the rest of a frame on its way is no text for the console: it is dropped until
  // the monitor's prompt.
  if (dialog->EndedByExit()) afterExit_.Begin(line_.Clock().Now());
  dialog.reset();
  setOpen_(nullptr);
}

void TInstrumentCommands::CMFuncGen() { RunInstrument(std::make_unique<TFuncGenDialog>(&window_, line_, "DIALOG_FUNCGEN")); }

void TInstrumentCommands::CMSpectrum() {
  auto analyzer = std::make_unique<TSpectrumDialog>(&window_, line_, "DIALOG_SPA");
  analyzer->SetFileChooser(&chooser_);
  RunInstrument(std::move(analyzer));
}

void TInstrumentCommands::CMScope() {
  auto scope = std::make_unique<TScopeDialog>(&window_, line_, "DIALOG_OSC");
  scope->SetFileChooser(&chooser_);
  RunInstrument(std::move(scope));
}

void TInstrumentCommands::CMMemoryTest() { line_.SelectBoardProgram(HandleOf(&window_), '8'); }

}  // namespace marlix
