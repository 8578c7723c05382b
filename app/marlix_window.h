#pragma once
// The main window: it makes the board's line, loads the configuration, and assembles the
// console, the menus, timer 1 and the commands of each menu around them.

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "board_line.h"
#include "console_commands.h"
#include "dev_tools.h"
#include "download_commands.h"
#include "file_chooser.h"
#include "ini_location.h"
#include "line_options.h"
#include "instrument_commands.h"
#include "instrument_poll.h"
#include "line_watch.h"
#include "port_commands.h"
#include "port_menu.h"
#include "send_watch.h"
#include "tick_clock.h"
#include "tool_commands.h"

class QAction;
class QLabel;
class QMenuBar;
class QToolBar;

namespace marlix {

class TConsoleEdit;
class TFindBar;
class TIniTable;

/**
 * The main window ("Marlix", window class "MarlixWindow"). The constructor makes the board's
 * line (not open, pacing on the window's tick clock, with the built-in emulator offered as
 * SIM), builds the menu bar from the menu "CONTROLS" and loads the configuration, before any
 * window exists: the file named on the command line, else MRLXDEV.INI in the working
 * directory, else the user's own in ~/.config/marlix (FindIniFile). When there is no such file
 * at all, no port is opened, the status line says where the file was looked for ("No
 * MRLXDEV.INI in DIR or ~/.config/marlix: choose a port"), and once the window is up the Port
 * dialog asks for the port with "Unable to open .INI file" and those places at its top:
 * Connect writes the example session's configuration with the chosen port and settings where
 * the file is to be (~/.config/marlix/MRLXDEV.INI, or the file named), takes it up and
 * connects; Cancel leaves the window unconnected. A file that is there but cannot be read is
 * told by the one message "Unable to open .INI file", and the status line names it.
 * SetupWindow then opens the serial line, makes the console (with the text limit that
 * ConsoleLimit sets), adds the Applications entries, starts timer 1 and sets the console's
 * fixed-pitch font. Closing the window, by Exit or by the window's own close, closes the line
 * and stops the timer first.
 *
 * The commands of each menu are their own parts (console, downloads, instruments, development
 * tools, port), each handed the line and what else it works on; every menu command goes
 * through one table from its number to its part's handler.
 */
class TMarlixWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kTimerPeriodMs = 100;
  static constexpr int kRetryPeriodMs = TPortCommands::kRetryPeriodMs;

  /** iniFile names the configuration file outright (no search); empty to search for it. The
      line is opened with the command line's flags (line) over the configuration's values; with
      a port among them, a configuration found nowhere is no error, and the line is 9600 8N1
      but for what the flags say. Nothing of the flags is written anywhere. */
  TMarlixWindow(QWidget* parent, const QString& title, const std::string& iniFile = {},
                const TLineOptions& line = {});
  ~TMarlixWindow() override;

  /** Runs before the window is first shown; see the class comment for what, in that order. */
  void SetupWindow();
  /** Closes the serial line, stops timer 1 and closes the window. */
  void CloseWindow();

  /** Timer 1: a hung-up line is let go; the running instrument, if any, handles what the
      board sent. */
  void WMTimer();

  /** Carries out a menu command by its number; false for a number that is not a command. */
  bool Dispatch(uint16_t command);

  /** The configuration file that was loaded; when none was found, where a configuration saved
      as the default is to go ($XDG_CONFIG_HOME/marlix/MRLXDEV.INI, ~/.config/marlix/MRLXDEV.INI);
      with a file named on the command line, that file. */
  std::string IniPath() const { return iniLocation_.Path; }
  const TIniTable& IniTable() const { return *iniTable_; }
  /** True while the start found no configuration file and none has been written yet. */
  bool FirstRun() const { return firstRun_; }
  /** Where the installed example session is (its object files named by full path in a
      configuration the first run writes): ../share/marlix/examples from the program's folder,
      unless a test names another. */
  void SetInstalledExamples(const QString& dir) { installedExamples_ = dir; }
  /** The Development and Help commands (tools, help, About, Open Example Session). */
  TToolCommands& Tools() { return tools_; }

  /** The board's line, which the console, the downloads, the instruments and the Port dialog
      work on. */
  TBoardLine& Line() { return line_; }
  TConsoleEdit* Console() const { return console_; }
  TConsoleCommands& ConsoleCommands() { return consoleCommands_; }
  TDownloadCommands& Downloads() { return downloads_; }
  TInstrumentCommands& Instruments() { return instruments_; }
  TPortCommands& Port() { return port_; }
  /** The Port menu's entries and the modem lights; made by SetupWindow. */
  TPortControls* PortControls() const { return portControls_.get(); }
  /** The program and the assembler parameters of the development menu, for this run. */
  TDevTools& DevTools() { return devTools_; }
  /** The console's find bar (in a tool bar under the console, shown by Ctrl+F). */
  TFindBar* FindBar() const { return findBar_; }
  /** Looks for the find bar's text in the console as it shows, going round at the ends with a
      word in the status line; with no text to find, opens the bar. fromMatch: the hex row
      selected may be the match itself (the text looked for has grown). */
  void FindShown(bool down, bool fromMatch = false);
  void OpenFindBar();
  TLineWatch& LineWatch() { return lineWatch_; }
  TSendWatch& SendWatch() { return sendWatch_; }

  /** The instrument dialog now running, or none. */
  TInstrumentPoll* OpenInstrument() const { return openInstrument_; }
  /** How often timer 1 has polled an open instrument. */
  int InstrumentPolls() const { return instrumentPolls_; }
  /** Sets the open instrument, and with it whether timer 1 ticks and whether the port may change. */
  void SetOpenInstrument(TInstrumentPoll* instrument);
  /** Why the port cannot be changed now (an instrument or a download has the line), or empty. */
  QString PortChangeBlocked() const;
  /** Why the line cannot take a paste or a file now ("an instrument runs on it"), or empty. */
  std::string LineBusy() const;

  /** Timer 1 is on from the window's set-up to its close; it ticks only while an instrument is
      open, whose Poll it drives, so an idle program sleeps (without an instrument the line
      watch, not the tick, tells of a hang-up). */
  bool TimerRunning() const { return timerOn_; }
  bool TimerTicking() const { return pollTimer_.isActive(); }
  int TimerPeriodMs() const { return pollTimer_.interval(); }
  /** The right-hand part of the menu bar, which holds the Help popup. */
  QMenuBar* HelpBar() const { return helpBar_; }

  /** Where the window's commands and the instruments it opens ask for files: the file dialog,
      unless chooser (not owned, kept alive while the window may ask) takes its place; nullptr
      puts the file dialog back. */
  void SetFileChooser(TFileChooser* chooser) { chooser_.Seat(chooser); }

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
  // A start without a configuration file: the Port dialog, then the configuration it writes.
  void AskFirstConfiguration();
  bool WriteFirstConfiguration(const TPortRequest& choice);
  void TakeFirstConfiguration();
  // View
  void BuildViewMenu();
  void SetupConsoleView();
  void ChooseScrollback();
  /** The View menu's line end and echo entries: applies the choice and keeps it in the
      configuration file that was loaded. */
  void ChooseTerminal(TLineEnd lineEnd, bool localEcho);
  void ShowTerminalChoice();
  // Port
  void BuildPortMenu();
  /** The Port menu's flow-control entries: the line's flow control checked, usable while the
      port may change. */
  void ShowFlowChoice();
  /** Writes a view setting into the configuration file that was loaded; with none loaded the
      setting holds for this run only. A save that fails is told on the status line. */
  void SaveViewSetting(const std::string& key, const std::string& value);
  void Zoom(int steps);

  // The clock, then the line that paces on it, then the watches, so that they let go of it
  // before it goes; the parts after what they are handed.
  RealTickClock clock_;  // the program's ticks, counted from the window's making
  TBoardLine line_;
  TFileChooserSeat chooser_;
  TLineWatch lineWatch_;
  TSendWatch sendWatch_;
  TIniLocation iniLocation_;
  std::unique_ptr<TIniTable> iniTable_;  // loaded in the constructor
  TDevTools devTools_;
  TLineOptions lineOptions_;  // the command line's flags for the line
  std::string iniUnread_;  // the status line's text when no configuration could be read, else empty
  bool firstRun_ = false;  // no configuration file was there to read, and none written yet
  QString installedExamples_;
  QLabel* logLabel_ = nullptr;  // the status line's "Logging to NAME"
  TConsoleCommands consoleCommands_;
  TDownloadCommands downloads_;
  TInstrumentCommands instruments_;
  TToolCommands tools_;
  TPortCommands port_;
  std::unique_ptr<TPortControls> portControls_;  // after port_, whose signals it follows
  TConsoleEdit* console_ = nullptr;  // a child widget, made in SetupWindow
  TFindBar* findBar_ = nullptr;
  QToolBar* findToolBar_ = nullptr;
  QAction* timeStampsAction_ = nullptr;
  QAction* latin1Action_ = nullptr;
  std::array<QAction*, 3> lineEndActions_{};  // by TLineEnd
  QAction* localEchoAction_ = nullptr;
  std::array<QAction*, 3> flowActions_{};  // by TFlowControl
  QAction* hexAction_ = nullptr;
  QAction* wrapAction_ = nullptr;
  bool viewLoaded_ = false;  // the views the configuration asks for are set: changes are saved
  QMenuBar* helpBar_ = nullptr;
  QTimer pollTimer_;  // timer 1, every kTimerPeriodMs: WMTimer
  bool timerOn_ = false;  // timer 1 started at set-up and not yet stopped
  TInstrumentPoll* openInstrument_ = nullptr;  // not owned
  int instrumentPolls_ = 0;
  bool lineReleased_ = false;
};

}  // namespace marlix
