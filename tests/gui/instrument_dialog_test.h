#pragma once
// The fixture of the instrument dialog tests: a pseudo-terminal plays the board, the program's
// window has its line open on the slave, and a dialog opens as the Instruments command opens it.

#include <cstdint>
#include <memory>
#include <string>

#include "frame_receiver.h"
#include "gui_support.h"

namespace marlix::test {

/**
 * Open constructs a dialog as the Instruments command does, the board answering the
 * handshake's "R", takes what the dialog sends as it starts, and shows it modal over the main
 * window without a loop of its own.
 */
class InstrumentDialogTest : public BoardWindowTest {
 protected:
  /** opening: what the program sends from the handshake on until the dialog shows. */
  template <class Dialog>
  std::unique_ptr<Dialog> Open(const char* dialogTemplate, const std::string& opening) {
    return OpenWith<Dialog>([&] { return std::make_unique<Dialog>(window, window->Line(), dialogTemplate); }, opening);
  }
  /** The same for the dialog that make() constructs. */
  template <class Dialog, class Make>
  std::unique_ptr<Dialog> OpenWith(const Make& make, const std::string& opening) {
    board.Send("Marlix> ");
    std::unique_ptr<Dialog> dialog = make();
    EXPECT_EQ(dialog->StartupResult, 0);
    EXPECT_EQ(board.Receive(opening.size()), opening);
    dialog->open();
    // Keys go where the focus is only once the dialog is the active window.
    dialog->activateWindow();
    EXPECT_TRUE(WaitUntil([&] { return dialog->isActiveWindow(); })) << "the dialog is not active";
    return dialog;
  }

  /** The bytes the program has handed to its line since it was opened, taken by the device,
      waiting or refused: a count that grows at the write itself, so that "nothing was sent"
      needs no quiet spell on the board's side. */
  uint64_t HandedToLine() const {
    TCommOutState out;
    EXPECT_TRUE(window->Line().OutState(out)) << "the line is not open";
    return out.Taken + out.Waiting + out.Refused;
  }

  /** Runs the receiver, as the main window's timer would, until a frame has been drawn. */
  template <class Dialog>
  void PollUntilDrawn(Dialog& dialog) {
    ASSERT_TRUE(WaitUntil([&] {
      dialog.Poll();
      return dialog.Receiver().RxState() == RX_FRAME_READY;
    })) << "the frame did not complete";
    dialog.Poll();
    ASSERT_EQ(dialog.Receiver().RxState(), RX_COLLECTING);
  }
};

}  // namespace marlix::test
