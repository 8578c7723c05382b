#pragma once
// The console: the main window's terminal to the board, on the console's own view.

#include <QEvent>
#include <cstdint>
#include <string>
#include <vector>

#include "console_model.h"
#include "console_view.h"

namespace marlix {

/** The message that the console posts to its window for every character typed. */
class TTypedCharEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 3);
  TTypedCharEvent(uint8_t code, int keyData) : QEvent(kType), Code(code), KeyData(keyData) {}
  uint8_t Code;  // the character, as the byte sent to the board
  int KeyData;   // the key it came from (Qt::Key)
};

/**
 * The console, a terminal to the board. It shows the model's lines (see TConsoleView), does no
 * editing of its own and sends every change of the text through the model. A typed character
 * is applied to the model at once, EchoPending is set, and the character is posted to the
 * window as a TTypedCharEvent, whose handler sends it to the board. Only characters go there:
 * Enter as 13, Backspace as 8, Tab as 9, Escape as 27, Ctrl with a letter as its control code.
 * Caret keys, Cut (Shift+Del), Copy (Ctrl+Ins, Ctrl+Shift+C) and Delete (Del, on a selection)
 * only edit the console. Paste (Shift+Ins, Ctrl+Shift+V) and a middle click (the X primary
 * selection) insert nothing: they hand the text, as the bytes typing it would send, to the
 * window (Pasted), which sends it.
 *
 * While typing is held (a paste is on its way), typed characters are kept in order and typed
 * when it is let go, and Escape asks for the paste to be cancelled instead.
 *
 * Received text goes at the end while the caret and the selection stay the user's. Typing a
 * character, End (or Ctrl+End) and the "New text below" button return the view to the end.
 */
class TConsoleEdit : public TConsoleView {
  Q_OBJECT

 public:
  static constexpr int kControlId = 4084;

  explicit TConsoleEdit(QWidget* parent);

  void Cut();
  void Copy();
  void Paste();
  void DeleteSelection();
  void Clear();

  /** Keeps typed characters back from now on (on), or types those kept and stops (off). */
  void HoldTyping(bool on);
  bool TypingHeld() const { return typingHeld_; }
  /** Whether a session log is being written: the context menu offers to start or stop it. */
  void SetLogging(bool on) { logging_ = on; }

 signals:
  /** A character is about to be typed: what the line has brought until now is to be read
      first, so that the character's echo is told from it. */
  void Typing();
  /** Paste: the clipboard's text as the bytes to send (see PasteBytes); never empty. */
  void Pasted(const std::string& bytes);
  /** Escape while typing is held. */
  void PasteCancelRequested();
  /** The context menu's "Log to file..." and "Stop logging". */
  void LogToFileRequested();
  void StopLoggingRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  /** A character typed: the model applies it, then it is posted to the window. */
  void WMChar(uint8_t code, int key);
  void PasteText(const QString& text);

  bool typingHeld_ = false;
  std::string heldTyping_;  // characters typed while held: the byte, and its key below
  std::vector<int> heldKeys_;
  bool logging_ = false;
};

}  // namespace marlix
