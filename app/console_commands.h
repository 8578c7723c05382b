#pragma once
// The console's commands: the File menu's edit and search commands, what is typed and pasted
// to the board, and the session log.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "exit_drain.h"
#include "line_ends.h"
#include "line_log.h"
#include "line_sender.h"
#include "log_watch.h"
#include "paste_feed.h"
#include "search_dialog.h"
#include "send_progress.h"
#include "session_log.h"

class QLabel;
class QSocketNotifier;
class QWidget;

namespace marlix {

class TBoardLine;
class TConsoleEdit;
class TFileChooser;
class TSendWatch;

/**
 * What the console does with the board's line and the user: typing and pasting go to the line
 * (never waiting on it), the session is logged, and the console's text is edited and searched.
 * Made by the main window with the line and its send watch, which must outlive it; the console
 * is handed over once the window has made it (Attach). Message boxes are owned by the window.
 */
class TConsoleCommands : public QObject {
  Q_OBJECT

 public:
  static constexpr size_t kPasteProgressMin = 512;

  /** chooser is where the log file is asked for; logLabel is the status line's field that
      shows the log being written. */
  TConsoleCommands(QWidget& window, TBoardLine& line, TSendWatch& sendWatch, TFileChooser& chooser,
                   QLabel* logLabel);

  /** The console the commands work on, made in the window's set-up. */
  void Attach(TConsoleEdit* console);

  // File: the console's edit and search commands. None of them but Paste sends anything to the
  // board.
  void CutToClipboard();
  void CopyToClipboard();
  void PasteClipboard();
  void DeleteSelection();
  void ClearConsole();
  void OpenFind();
  void OpenReplace();
  void FindNext();
  /** Hides the search dialogs, as the window closes. */
  void HideSearch();

  /** The typed-character message: hands the byte to the line's outgoing queue (never waiting
      on the line), then puts the caret at the end. Enter (13) goes as the line end chosen. While
      the user has disconnected the line the byte is not sent, and the status line says so
      (NotSentText) once a disconnection. */
  void WMTypedChar(uint8_t code);
  /** "Disconnected: PORT: typed keys are not sent (Ctrl+Shift+D connects)". */
  static std::string NotSentText(const std::string& port);

  /** What Enter and a paste's line breaks send, and whether the console shows what is sent
      (local echo, for a board that does not echo; no echo is dropped then). */
  void SetTerminal(TLineEnd lineEnd, bool localEcho);
  TLineEnd LineEnd() const { return lineEnd_; }
  bool LocalEcho() const { return localEcho_; }

  /** Why the line cannot take a paste or a file now ("an instrument runs on it"), or empty:
      told by the window, whose instruments and downloads hold the line. */
  using TLineBusy = std::function<std::string()>;
  void SetLineBusy(TLineBusy busy) { lineBusy_ = std::move(busy); }
  /** "The line is busy: REASON; WHAT was not sent". */
  static std::string BusyText(const std::string& reason, const std::string& what);

  /** Paste: sends the bytes (their line breaks as the line end chosen) behind any paste still
      on its way, at the line's pace; typing is held until they are all handed to the line. A
      paste longer than kPasteProgressMin bytes shows its progress in the status line, and one
      that takes the line more than a second shows the send window as well. While a file is
      sent, or while the line is busy, a paste is refused, with a word in the status line, and
      nothing of it is sent. */
  void PasteToLine(const std::string& bytes);
  /** Drops what of the paste or the file has not gone to the line, and lets typing go on. What
      the line's queue holds already (at most TLineSender::kWindow bytes) still goes. */
  void CancelPaste();
  /** Ends the paste or the file's send without a word: the line it goes to is let go. */
  void EndPaste();
  /** Hands on what of the send the line takes now; the send watch calls it as the line moves,
      a timer as a delay ends, a watch of the file as it has more. */
  void FeedPaste();
  TLineSender& PasteFeed() { return paste_; }
  /** The milliseconds the timer waiting out a delay of the send was set to, or -1 while none
      runs. */
  int DelayTimerMs() const { return delayTimer_.isActive() ? delayTimer_.interval() : -1; }
  /** What the status line says while a long paste goes out. */
  static std::string PasteProgressText(size_t sent, size_t total);

  /** "Send File...": the file chooser, then how to send it (AskSendOptions, unless a test
      answers), then StartSendFile. */
  void ChooseSendFile();
  using TSendOptionsAsker = std::function<std::optional<TSendOptions>(QWidget*, const TSendOptions&)>;
  void SetSendOptionsAsker(TSendOptionsAsker asker) { askOptions_ = std::move(asker); }
  /**
   * Sends the file's bytes at the line's pace as the options say, with the send window showing
   * its progress; typing is held meanwhile, as for a paste. A file that cannot be opened, a
   * directory or a device, a line that is not open, or a send already under way is told in a
   * message box naming the file, and nothing is sent; a line that is busy is told in the
   * status line. False then.
   */
  bool StartSendFile(const std::string& path, const TSendOptions& options);
  /** The send window, while a send shows it; else null. */
  TSendProgress* SendWindow() const { return progress_; }

  /** "Log to file...": the file chooser, then StartLog on the file and form chosen. */
  void ChooseLog();
  /** Logs the session to path in the form; a failure to open it is told. True when logging. */
  bool StartLog(const std::string& path, TLogForm form);
  /** "Stop logging". */
  void StopLog();
  TSessionLog& SessionLog() { return log_; }
  /** What the console drops after an instrument's Exit until the monitor's prompt. */
  ExitDrain& AfterExit() { return afterExit_; }
  /** The status line's part that shows the log being written ("Logging to NAME"), or empty. */
  QString LogStatusText() const;

 private:
  void OpenSearch(TSearchDialog::Mode mode);
  void SearchNext(bool replace);
  void SearchReplaceAll();
  void TellNotFound();
  void ShowPasteProgress();
  /** Sets up what wakes the send next, as the sender waits. */
  void WaitForSend();
  /** The bytes a local echo shows of what went: every lone CR or LF as CR LF. */
  void EchoSent(std::string_view bytes);
  void SendFailed(const std::string& told);
  /** A write of the log failed and closed it: tells the user, once the read is over. */
  void LogFailed();
  void ShowLogging();

  QWidget& window_;
  TBoardLine& line_;
  TSendWatch& sendWatch_;
  TFileChooser& chooser_;
  QLabel* logLabel_;
  TConsoleEdit* console_ = nullptr;
  QPointer<TSearchDialog> findDialog_;
  QPointer<TSearchDialog> replaceDialog_;
  std::optional<TSearchRequest> lastSearch_;
  TLineSender paste_;        // the one sender of pastes and files
  bool feeding_ = false;     // a write of the paste is under way (the queue tells from within)
  std::string pasteStatus_;  // the progress text in the status line, or empty
  TLineEnd lineEnd_ = TLineEnd::Cr;
  bool localEcho_ = false;
  bool echoCr_ = false;      // local echo: the last byte shown was a CR
  TSendOptions sendOptions_;  // as the user last chose them
  TSendOptionsAsker askOptions_;
  TLineBusy lineBusy_;
  QPointer<TSendProgress> progress_;
  QTimer delayTimer_;         // the end of a delay of the send
  std::unique_ptr<QSocketNotifier> sourceNotifier_;  // a FIFO being sent has more
  TSessionLog log_;
  ExitDrain afterExit_;
  uint32_t notSentTold_ = 0;  // the disconnection whose unsent keys the status line told of
  TLineLog lineLog_{line_, log_};  // every read of the line, whoever makes it, goes to the log
  // A log file removed while the line is quiet is told at once, not at the next byte.
  TLogWatch logWatch_{[this] { log_.CheckFile(); }, this};
};

}  // namespace marlix
