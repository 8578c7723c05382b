#pragma once
// The main window: the console, the menus, the 100 ms timer, and the owner of the
// configuration table and the serial line.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "ini_location.h"
#include "instrument_poll.h"
#include "line_watch.h"
#include "log_watch.h"
#include "paste_feed.h"
#include "port_opener.h"
#include "search_dialog.h"
#include "send_watch.h"
#include "session_log.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace marlix {

class TConsoleEdit;
class TIniTable;
class TInstrumentDialog;
class TPortDialog;
struct TLineDefaults;

/**
 * The main window ("Marlix", window class "MarlixWindow"). The constructor sets CommId to -1,
 * builds the menu bar from the menu "CONTROLS" and loads the configuration, before any window
 * exists: the file named on the command line, else MRLXDEV.INI in the working directory, else
 * the user's own in ~/.config/marlix (FindIniFile). Without a file to read the one message
 * "Unable to open .INI file" is shown, no port is opened, and the status line says where the
 * file was looked for ("No MRLXDEV.INI in DIR or ~/.config/marlix: choose a port"). SetupWindow
 * then opens the serial line,
 * makes the console (with the text limit that ConsoleLimit sets), adds the Applications entries,
 * starts timer 1 and sets the console's fixed-pitch font. Closing the window, by Exit or by the window's own close, closes the line
 * and stops the timer first.
 *
 * Every menu command goes through one table from its number to its handler.
 */
class TMarlixWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kTimerPeriodMs = 100;

  /** iniFile names the configuration file outright (no search); empty to search for it. */
  TMarlixWindow(QWidget* parent, const QString& title, const std::string& iniFile = {});
  ~TMarlixWindow() override;

  /** Runs before the window is first shown; see the class comment for what, in that order. */
  void SetupWindow();
  /** Closes the serial line, stops timer 1 and closes the window. */
  void CloseWindow();

  static constexpr int kRetryPeriodMs = 1000;

  /** Timer 1: a hung-up line is let go; the running instrument, if any, handles what the
      board sent. */
  void WMTimer();
  /** The typed-character message: hands the byte to the line's outgoing queue (never waiting
      on the line), then puts the caret at the end. */
  void WMTypedChar(uint8_t code);

  /** Paste: sends the bytes behind any paste still on its way, at the line's pace; typing is
      held until they are all handed to the line. A paste longer than kPasteProgressMin bytes
      shows its progress in the status line. */
  void PasteToLine(const std::string& bytes);
  /** Drops what of the paste has not gone to the line, and lets typing go on. */
  void CancelPaste();
  TPasteFeed& PasteFeed() { return paste_; }
  static constexpr size_t kPasteProgressMin = 512;
  /** What the status line says while a long paste goes out. */
  static std::string PasteProgressText(size_t sent, size_t total);

  /** "Log to file...": the file dialog, then StartLog on the file and form chosen. */
  void ChooseLog();
  /** Logs the session to path in the form; a failure to open it is told. True when logging. */
  bool StartLog(const std::string& path, TLogForm form);
  /** "Stop logging". */
  void StopLog();
  TSessionLog& SessionLog() { return log_; }
  /** The status line's part that shows the log being written ("Logging to NAME"), or empty. */
  QString LogStatusText() const;

  /** The Port dialog (the status line's port field, Ctrl+Shift+P), on the line's settings now;
      nothing while PortChangeBlocked says why not. One that is open already is raised. */
  void OpenPortDialog();
  /** The Port dialog while it is open, else nullptr. */
  TPortDialog* PortDialog() const;
  /** Why the port cannot be changed now (an instrument or a download has the line), or empty. */
  QString PortChangeBlocked() const;
  /** Lets the line go as CloseBoardPort does and opens the chosen port as OpenBoardPort opens
      the configured one: the same messages, a port that is missing or busy waited for. Nothing
      is written anywhere. */
  void ConnectPort(const TLineDefaults& choice);
  /** Writes the choice into the configuration file (IniPath) as its defaults; a file that
      cannot be written is told in a message box. True when written. */
  bool SavePortDefaults(const TLineDefaults& choice);
  /** The status line's port field: a click on it opens the Port dialog. */
  void SetPortButton(QAbstractButton* button);
  /** Where the Port dialog lists the ports from (a /dev-like directory). */
  void SetDeviceRoot(const std::string& root) { deviceRoot_ = root; }

  /** Carries out a menu command by its number; false for a number that is not a command. */
  bool Dispatch(uint16_t command);

  /** Runs a constructed instrument modally as OpenInstrument, then destroys it and clears
      OpenInstrument; the dialog's result is not used. */
  void RunInstrument(std::unique_ptr<TInstrumentDialog> dialog);

  /** The configuration file that was loaded; when none was found, where a configuration saved
      as the default is to go ($XDG_CONFIG_HOME/marlix/MRLXDEV.INI, ~/.config/marlix/MRLXDEV.INI);
      with a file named on the command line, that file. */
  std::string IniPath() const { return iniLocation_.Path; }

  TConsoleEdit* Console() const { return console_; }
  TLineWatch& LineWatch() { return lineWatch_; }
  TSendWatch& SendWatch() { return sendWatch_; }
  /** Timer 1 is on from the window's set-up to its close; it ticks only while an instrument is
      open, since a tick with none does nothing, so an idle program sleeps. */
  bool TimerRunning() const { return timerOn_; }
  bool TimerTicking() const { return timer1_.isActive(); }
  /** True while the lost line is to be looked for again at the retry timer's next tick. */
  bool RetryDue() const { return retry_.isActive(); }
  /** True while the line is being opened in the background (a board server's name looked up,
      its connection made). */
  bool LineOpening() const { return opener_.Busy(); }
  int TimerPeriodMs() const { return timer1_.interval(); }
  /** Sets OpenInstrument, and with it whether timer 1 ticks and whether the port may change. */
  void SetOpenInstrument(TInstrumentPoll* instrument);
  /** The right-hand part of the menu bar, which holds the Help popup. */
  QMenuBar* HelpBar() const { return helpBar_; }

  std::unique_ptr<TIniTable> IniTable;  // owned; loaded in the constructor
  TInstrumentPoll* OpenInstrument = nullptr;  // the instrument dialog now running; not owned
  std::array<char, 80> DownloadPath{};  // the file name of the Download command

 signals:
  /** The serial line has bytes to read; the application's idle action reads them. */
  void LineReadable();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenuBar();
  void AddApplications();
  QAction* CommandAction(const QString& text, uint16_t command, QObject* parent);
  void ReleaseLine();

  // File (the console's edit and search commands)
  void CMEditCut();
  void CMEditCopy();
  void CMEditPaste();
  void CMEditDelete();
  void CMEditClear();
  void CMEditFind();
  void CMEditReplace();
  void CMEditFindNext();
  void CMExit();
  // Download and Applications
  void CMDownload();
  void CMApplication1();
  void CMApplication2();
  void CMApplication3();
  void CMApplication4();
  void CMApplication5();
  void CMApplication6();
  void CMApplication7();
  void CMApplication8();
  void CMApplication9();
  void CMApplication10();
  void DownloadAppFile(int n);
  /** The file-open dialog on a name buffer that holds its pattern; true when a file was
      chosen, its full path then in the buffer. */
  bool RunFileOpenDialog(std::array<char, 80>& buffer);
  /** Downloads an open object file under the progress window. */
  void RunDownload(std::FILE* file, const std::string& name);
  // Instruments
  void CMFilters();
  void CMFuncGen();
  void CMSpectrum();
  void CMScope();
  // Development
  void CMSetProgramName();
  void CMAsmParams();
  void CMDownloadProgram();
  void CMAssemble();
  void CMEditProgram();
  void CMShowListing();
  void CMLink();
  void CMExamples();
  void CMSimulator();
  void CMMemoryTest();
  // Help
  void CMHelp();
  void CMAbout();

  void OpenSearch(TSearchDialog::Mode mode);
  void SearchNext(bool replace);
  void SearchReplaceAll();
  void TellNotFound();
  void TellHungUp();
  /** Watches the open line for bytes to read and room to write. */
  void WatchLine();
  /** After the line was opened: watches it when open, looks for it once a second when waited for. */
  void FollowLine();
  /** The port field's state: usable, or why not in its tool tip. */
  void UpdatePortButton();
  /** The line is being lost: stop watching its descriptor and look for it once a second. */
  void LineLost();
  void RetryLine();
  void FeedPaste();
  void EndPaste();
  void ShowPasteProgress();
  /** A write of the log failed and closed it: tells the user, once the read is over. */
  void LogFailed();
  void ShowLogging();

  TIniLocation iniLocation_;
  std::string iniUnread_;  // the status line's text when no configuration could be read, else empty
  TConsoleEdit* console_ = nullptr;  // a child widget, made in SetupWindow
  QMenuBar* helpBar_ = nullptr;
  QTimer timer1_;
  bool timerOn_ = false;  // timer 1 started at set-up and not yet stopped
  QTimer retry_;  // once a second while the line is lost
  TPortOpener opener_{this};  // a board server connected in the background
  TLineWatch lineWatch_;
  TSendWatch sendWatch_;
  bool lineReleased_ = false;
  QPointer<TSearchDialog> findDialog_;
  QPointer<TSearchDialog> replaceDialog_;
  std::optional<TSearchRequest> lastSearch_;
  TPasteFeed paste_;
  bool feeding_ = false;       // a write of the paste is under way (the queue tells from within)
  std::string pasteStatus_;    // the progress text in the status line, or empty
  TSessionLog log_;
  // A log file removed while the line is quiet is told at once, not at the next byte.
  TLogWatch logWatch_{[this] { log_.CheckFile(); }, this};
  QLabel* logLabel_ = nullptr;  // the status line's "Logging to NAME"
  QPointer<QAbstractButton> portButton_;  // the status line's port field
  QPointer<TPortDialog> portDialog_;
  std::vector<std::string> usedPorts_;  // tcp: ports and the configured one, offered again
  std::string deviceRoot_ = "/dev";
  bool downloading_ = false;
};

}  // namespace marlix
