#pragma once
// The Instruments menu and the Memory Test: the commands that start one of the board's
// resident programs on the line.

#include <functional>
#include <memory>

class QWidget;

namespace marlix {

class ExitDrain;
class TBoardLine;
class TFileChooser;
class TInstrumentDialog;
class TInstrumentPoll;

/**
 * The instrument commands on the board's line, which must outlive them. An instrument runs
 * modally; while it runs it is the window's open instrument (setOpen is handed it, and nullptr
 * once it has ended), which timer 1 polls. The plot instruments save their files through chooser.
 * An instrument ended by Exit starts afterExit, the console's drain of the frame still on its way.
 */
class TInstrumentCommands {
 public:
  TInstrumentCommands(QWidget& window, TBoardLine& line, TFileChooser& chooser, ExitDrain& afterExit,
                      std::function<void(TInstrumentPoll*)> setOpen);

  void CMFuncGen();
  void CMSpectrum();
  void CMScope();
  /** The memory test: the handshake that starts program '8', owned by the window. */
  void CMMemoryTest();

  /** Runs a constructed instrument modally as the open instrument, then destroys it and clears
      the open instrument; the dialog's result is not used. */
  void RunInstrument(std::unique_ptr<TInstrumentDialog> dialog);

 private:
  QWidget& window_;
  TBoardLine& line_;
  TFileChooser& chooser_;
  ExitDrain& afterExit_;
  std::function<void(TInstrumentPoll*)> setOpen_;
};

}  // namespace marlix
