#pragma once
// The board's line as the window follows it: opened at start, watched while open, looked for
// again once a second while lost or waited for, and changed through the Port dialog.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "line_options.h"
#include "port_opener.h"

class QAbstractButton;
class QWidget;

namespace marlix {

class TIniTable;
class TLineWatch;
class TPortDialog;
class TSendWatch;

/**
 * Follows the board's line for the main window: its watches (bytes to read, room to write) are
 * on while it is open, and a lost line or a port not there yet is looked for once a second. The
 * Port dialog (the status line's port field, Ctrl+Shift+P) changes the line while the program
 * runs. The line and the watches must outlive it. blocked tells why the port cannot change now
 * (an instrument or a download has the line), or nothing; letGo is called whenever the line is
 * let go, so that what is on its way to it (a paste) goes with it.
 */
class TPortCommands : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRetryPeriodMs = 1000;

  TPortCommands(QWidget& window, TBoardLine& line, TLineWatch& lineWatch, TSendWatch& sendWatch,
                std::function<QString()> blocked, std::function<void()> letGo);

  /** Opens the configured port as the window's set-up does (OpenBoardPort, owned by the window),
      with the command line's flags (given) over the configuration's values; when no
      configuration could be read (unread is the status line's text then), the port that given
      names at 9600 8N1 and what else given says, or none. */
  void OpenConfigured(const TIniTable& table, const std::string& unread, const TLineOptions& given = {});
  /** After the line was opened: watches it when open, looks for it once a second when waited for. */
  void FollowLine();
  /** Stops watching and looking for the line and closes it. */
  void Release();
  /** Timer 1: a hung-up line is let go. */
  void CheckLine();

  /** The Port dialog, on the line's settings now; nothing while the port cannot change. One
      that is open already is raised. */
  void OpenPortDialog();
  /**
   * The Port dialog of a start without a configuration file (TPortDialog::AskFirstConfiguration)
   * with text at its top, offering the port and settings of offered. Connect calls write with
   * the choice: true when it has written the
   * configuration, which closes the dialog and then calls written to take it up and connect;
   * false, after it told why, leaves the dialog open. Cancel leaves the line as it is, not
   * connected.
   */
  void AskFirstPort(const std::string& text, const TPortRequest& offered,
                    std::function<bool(const TPortRequest&)> write, std::function<void()> written);
  /** The Port dialog while it is open, else nullptr. */
  TPortDialog* PortDialog() const;
  /** Lets the line go as CloseBoardPort does and opens the chosen port as OpenBoardPort opens
      the configured one: the same messages, a port that is missing or busy waited for. Nothing
      is written anywhere. */
  void ConnectPort(const TPortRequest& choice);
  /**
   * Changes the flow control of the line in force, nothing else (TBoardLine::SetFlowControl): an
   * open line at once, with what waits to be sent kept and watched under the new flow control;
   * a closed, lost or waited-for one when it opens. A device that refuses it keeps what it had,
   * and the status line says why. True when changed. Nothing is written anywhere.
   */
  bool SetFlowControl(TFlowControl flow);
  /** Why the port cannot change now (an instrument or a download has the line), or empty. */
  QString ChangeBlocked() const { return blocked_(); }
  /** True while the line is held: open, being opened, or a lost or missing port looked for;
      Connect / Disconnect disconnects then, and connects otherwise. */
  bool LineHeld() const;
  /** Connect / Disconnect (Ctrl+Shift+D): DisconnectLine while the line is held, else
      ReconnectLine. */
  void ToggleConnection();
  /** Stops watching the line, stops looking for it and lets its device go (Disconnect), so that
      another program may open it; nothing while the port cannot change or none is named. */
  void DisconnectLine();
  /** Opens the line's port again with the settings in force (Reconnect; a board server in the
      background), and follows it as at start; nothing while the port cannot change. */
  void ReconnectLine();
  /** Writes the choice into the configuration file iniPath as its defaults; a file that cannot
      be written is told in a message box. True when written. */
  bool SavePortDefaults(const TPortRequest& choice);
  /** Where "Save as default" writes; a file not there yet is made from newFileText (a whole
      configuration) with the choice put in. */
  void SetIniPath(const std::string& path, std::string newFileText = {}) {
    iniPath_ = path;
    newIniText_ = std::move(newFileText);
  }
  /** The status line's port field: a click on it opens the Port dialog. */
  void SetPortButton(QAbstractButton* button);
  /** The port field's state: usable, or why not in its tool tip. */
  void UpdatePortButton();
  /** Where the Port dialog lists the ports from (a /dev-like directory). */
  void SetDeviceRoot(const std::string& root) { deviceRoot_ = root; }
  /** True while a lost line is tried again every kRetryPeriodMs. */
  bool RetriesLine() const { return retry_.isActive(); }
  /** How often a lost line has been tried again. */
  int LineRetries() const { return lineRetries_; }
  /** True while the line is being opened in the background (a board server's name looked up,
      its connection made). */
  bool LineOpening() const { return opener_.Busy(); }

 signals:
  /** The line was opened, lost, let go or disconnected, or whether the port may change has
      changed: what shows the line's state follows. */
  void LineChanged();

 private:
  /** Watches the open line for bytes to read and room to write. */
  void WatchLine();
  /** The line is being lost: stop watching its descriptor and look for it once a second. */
  void LineLost();
  void RetryLine();
  void TellHungUp();

  QWidget& window_;
  TBoardLine& line_;
  TLineWatch& lineWatch_;
  TSendWatch& sendWatch_;
  std::function<QString()> blocked_;
  std::function<void()> letGo_;
  QTimer retry_;  // once a second while the line is lost
  TPortOpener opener_;  // a board server connected in the background
  int lineRetries_ = 0;
  QPointer<QAbstractButton> portButton_;
  QPointer<TPortDialog> portDialog_;
  std::vector<std::string> usedPorts_;  // tcp: and rfc2217: ports and the configured one, offered again
  std::string deviceRoot_ = "/dev";
  std::string iniPath_;
  std::string newIniText_;
};

}  // namespace marlix
