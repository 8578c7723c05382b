#pragma once
// The common base of the instrument dialogs.

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "board_line.h"
#include "dialog_builder.h"
#include "instrument_poll.h"
#include "qt_text.h"

namespace marlix {

/** The help file that the instruments' Help buttons open, each at its own context. */
constexpr char kInstrumentHelpFile[] = "MRLXDEV.HLP";

/**
 * A modal instrument dialog, built from its template. Each instrument starts one resident
 * program of the board in its constructor (RunHandshake, after its controls and settings and
 * before its window is shown, so a "not responding" box has no owner window) and is then run
 * by the main window (RunInstrument), whose 100 ms timer calls Poll while it is open; Poll must
 * return at once.
 *
 * SetupWindow runs once, before the dialog is first shown; when the handshake failed the
 * instrument's set-up calls CloseWindow and the dialog ends at once with the cancel result.
 * Exit sends "R" (which returns the board to its monitor) and ends the dialog at once, also on
 * a line that takes nothing now (the "R" then waits in its outgoing queue); Esc and the
 * window's Close end it without sending anything.
 */
/** Shows a text of the instrument (single bytes) in a static control. */
inline void SetText(QLabel* label, std::string_view text) {
  label->setText(FromLatin1(text));
}

class TInstrumentDialog : public QDialog, public TInstrumentPoll {
  Q_OBJECT

 public:
  /** The dialog works on line, which must outlive it; Help opens the help file at
      helpContextId. */
  TInstrumentDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName, unsigned long helpContextId);
  ~TInstrumentDialog() override;

  void Poll() override = 0;

  /** Sets the dialog up and runs it modally; returns at once when set-up closed it. */
  int exec() override;
  void done(int result) override;

  /** Ends the dialog with the cancel result. */
  void CloseWindow();
  /** The Exit button: one "R" on the line (whether or not a port is open), then CloseWindow. */
  void Exit();
  bool EndedByExit() const override { return endedByExit_; }
  /** The Help button: the help file at the instrument's context, owned by this dialog. */
  void Help();

  /** The control of a template id, which the template must have as a W (TDialogControls::Get
      stops the program otherwise); looked up once, in the constructor. */
  template <class W>
  W* Control(int id) const {
    return controls_.Get<W>(id);
  }
  const TDialogControls& Controls() const { return controls_; }

  /** What the handshake of the constructor returned: 0, or -1 when the board did not answer. */
  int16_t StartupResult = -1;

 protected:
  /** The instrument's checks and texts; derived set-ups call this first. */
  virtual void SetupWindow() {}
  /** Runs the handshake that starts the instrument's program; the last step of construction.
      From then on the instrument's reads of the line go by the program's name (ReaderName). */
  void RunHandshake(char programDigit);
  /** What the instrument's reads of the line are called for a watch of it ("oscilloscope"). */
  const std::string& ReaderName() const { return readerName_; }
  /** The line the instrument's board program is on. */
  TBoardLine& Line() const { return line_; }
  /** Sets the window title to the template's caption, followed by " \u2014 " and the text when
      there is one; the title is set only when it changes. */
  void ShowInTitle(const QString& text);
  /** Binds a push button of the template to an operation. */
  void OnClicked(int buttonId, std::function<void()> operation);

  void showEvent(QShowEvent* event) override;

 private:
  void SetUpOnce();

  TBoardLine& line_;
  std::string readerName_ = "instrument";
  TDialogControls controls_;
  QString caption_;  // the template's caption, which the title begins with
  unsigned long helpContextId_;
  bool setUp_ = false;
  bool inShowEvent_ = false;
  bool ended_ = false;
  bool endedByExit_ = false;
};

}  // namespace marlix
