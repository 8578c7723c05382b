#pragma once
// The console: the main window's edit control, a view of the console model.

#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console_display.h"
#include "console_model.h"

class QToolButton;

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
 * The console, a terminal to the board. It shows the model's bytes (Latin-1; CR LF, a lone CR
 * and a lone LF each as one line break), does no editing of its own and sends every change of
 * the text through the model. A typed character is applied to the model at once, EchoPending
 * is set, and the character is posted to the window as a TTypedCharEvent, whose handler sends
 * it to the board. Only characters go there: Enter as 13, Backspace as 8, Tab as 9, Escape as
 * 27, Ctrl with a letter as its control code. Caret keys, Cut (Shift+Del), Copy (Ctrl+Ins)
 * and Del only edit the console. Paste (Shift+Ins) inserts nothing: it hands the clipboard's
 * text, as the bytes typing it would send, to the window (Pasted), which sends it.
 *
 * While typing is held (a paste is on its way), typed characters are kept in order and typed
 * when it is let go, and Escape asks for the paste to be cancelled instead.
 *
 * Received text goes at the end while the caret and the selection stay the user's. The view
 * follows the end only while it is scrolled to the end; scrolled up, it keeps showing the same
 * lines (trimming included) and a small "New text below" button over its corner tells that more
 * has arrived. Typing a character, End (or Ctrl+End) and that button return to the end.
 *
 * No wrapping, both scroll bars, and the selection stays shown when the console loses focus.
 */
class TConsoleEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kControlId = 4084;

  /** The shortest time between two updates of the view by what the line brings: about 60 a
      second, the rate of a display. */
  static constexpr int kFrameMs = 33;

  explicit TConsoleEdit(QWidget* parent);

  TConsoleModel& Model() { return model_; }
  const TConsoleModel& Model() const { return model_; }

  /** The displayed text as the view holds it (line breaks as "\n"). */
  QString DisplayedText() const;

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
  /** Paste: the clipboard's text as the bytes to send (see PasteBytes); never empty. */
  void Pasted(const std::string& bytes);
  /** Escape while typing is held. */
  void PasteCancelRequested();
  /** The context menu's "Log to file..." and "Stop logging". */
  void LogToFileRequested();
  void StopLoggingRequested();

 public:

  /**
   * A reception is about to be applied to the model: the view need not show it at once. The
   * view shows what the line brought at a display's rate, not a read's (ShowAtDisplayRate), and
   * anything the user does to the view first brings it up to date.
   */
  void HoldView();
  /**
   * The reception has been applied: the view shows it now when a frame's time (kFrameMs) has
   * passed since it last caught up, as after a quiet line, and otherwise once that time is over.
   * However the bytes arrive, the view is updated at most once a frame.
   */
  void ShowAtDisplayRate();

  /** Milliseconds on a monotonic clock: what the view paces its frames by. */
  using FrameClock = std::function<qint64()>;
  /** Paces the frames by the given clock instead of the steady one, so that a test decides
      when a frame's time is over; the view counts as having caught up a frame ago. */
  void SetFrameClock(FrameClock clock);

  /** True while the view has still to show changes of the model (until the next frame). */
  bool ViewLags() const { return stale_; }
  /** How many times the view has been brought up to date with what the line brought. */
  int ViewUpdates() const { return viewUpdates_; }

  /** True while the view shows the last line, so that new text scrolls it along. */
  bool FollowsEnd() const;
  /** The button that tells of text below the view; shown only while the view is held up. */
  QToolButton* MoreBelow() const { return moreBelow_; }

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  /** A character typed: the model applies it, then it is posted to the window. */
  void WMChar(uint8_t code, int key);
  using TSelectionCause = TConsoleModel::TSelectionCause;
  void ApplyChange(const TConsoleChange& change);
  void ShowChange(const TConsoleChange& change);
  /** Scrolls so that the line that was at the top (display position top) stays there. */
  void KeepTop(size_t top, const TDisplayEdit& edit);
  void ShowSelection(TSelectionCause cause);
  void ShowSelectionNow(TSelectionCause cause);
  /** The display position of a byte position, remembered while no change comes before it. */
  struct TShownPos {
    size_t Byte = std::string::npos;
    size_t Display = 0;
  };
  int DisplayPosOf(TShownPos& shown, size_t pos) const;
  void PlaceMoreBelow();
  void UpdateMoreBelow();
  /** Takes the view, if it lags, to the model's text and selection in one change. */
  void CatchUp();
  /** The text in the widget's font, without shaping. */
  void UnshapedText();
  /** Scrolls so that the last line is at the bottom of the viewport. */
  void ScrollToEnd();
  void TakeSelection();

  TConsoleModel model_;
  TConsoleDisplay display_;
  bool applying_ = false;  // the view is being changed from the model
  bool held_ = false;      // changes wait for the next frame instead of showing at once
  bool stale_ = false;     // the view lags the model
  bool typingHeld_ = false;
  std::string heldTyping_;  // characters typed while held: the byte, and its key below
  std::vector<int> heldKeys_;
  bool logging_ = false;
  // While held: the changes the view has still to show, appends run together; past
  // kMaxPending of them the view catches up by comparing texts instead.
  static constexpr size_t kMaxPending = 64;
  std::vector<TConsoleChange> pending_;
  bool compare_ = false;
  bool reveal_ = false;    // an edit moved the selection while held: show the caret on catching up
  TShownPos anchorShown_;
  TShownPos caretShown_;
  QToolButton* moreBelow_ = nullptr;  // a child of the viewport
  QTimer refresh_;
  int viewUpdates_ = 0;
  QElapsedTimer steady_;
  FrameClock frameClock_;
  qint64 caughtUpAt_ = 0;  // on frameClock_
};

}  // namespace marlix
