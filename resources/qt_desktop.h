#pragma once
// The desktop services of the Qt program: message boxes as QMessageBox, status texts in the
// main window's status line, the wait cursor as the application's override cursor, the help in
// the program's own help window, programs started without a shell.

#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QToolButton>
#include <QString>
#include <memory>
#include <string>

#include "desktop_services.h"
#include "help_window.h"
#include "qt_text.h"
#include "window_handle.h"

namespace marlix {

/** How long the status line tells that a program could not be started: long enough to be
    read, short enough not to stand in for the line's own state. */
constexpr int kStartFailureStatusMs = 8000;

/** The title bar's buttons that CaptionWidth leaves room for, the window's icon counted. */
constexpr int kTitleBarButtons = 4;

/** The width that a window needs for its caption to show whole in its title bar: the caption's
    text in the bold desktop font, the title bar's buttons and its frame, in pixels. */
int CaptionWidth(const QString& caption, const QWidget* window = nullptr);

/**
 * Installed for the life of the application, before the main window is made, so that the
 * messages of its construction are shown. A status text without a time-out (the state of the
 * line) stays in the status line; one with a time-out shows over it for that long, or until it
 * is cleared (kStatusUntilCleared). Status texts that come before the status line is attached
 * are kept and shown when it is. The standing text is the face of a flat button, the port
 * field, which the main window makes open its port dialog.
 */
class TQtDesktop : public DesktopServices {
 public:
  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                 unsigned style) override;
  void ShowStatus(const std::string& text, int timeoutMs) override;
  void ClearStatus(const std::string& text) override;
  void WaitCursor(bool on) override;
  /** Opens the help window at the page of the request (HelpPageOf); the file name is not
      looked at, the program has one help. The owner, if modal, keeps the help usable. */
  void WinHelp(WindowHandle owner, const std::string& helpFile, unsigned command, unsigned long data) override;
  /** Starts the program; one that cannot be started is told in the status line for a few
      seconds ("Could not start NAME: REASON"), never in a message box. */
  bool WinExec(const std::string& commandLine, std::string* error) override;

  /** The status line that status texts go to (not owned; may go away before this does). */
  void AttachStatusBar(QStatusBar* statusBar);
  /** The port field of the attached status line ("PortButton"), which shows the standing text;
      nullptr before a status line is attached or once it has gone. */
  QToolButton* PortButton() const { return button_; }
  /** The help window once help has been asked for, else nullptr. */
  THelpWindow* HelpWindow() const { return help_.get(); }

 private:
  QPointer<QStatusBar> statusBar_;
  QPointer<QToolButton> button_;
  QPointer<QLabel> label_;
  QString standing_;
  int waitDepth_ = 0;
  std::unique_ptr<THelpWindow> help_;  // made at the first request
};

}  // namespace marlix
