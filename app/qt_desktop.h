#pragma once
// The desktop services of the Qt program: message boxes as QMessageBox, status texts in the
// main window's status line, the wait cursor as the application's override cursor.

#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <string>

#include "desktop_services.h"

class QWidget;

namespace marlix {

/** The handle of a widget for the core's message boxes. */
WindowHandle HandleOf(QWidget* widget);
/** The widget behind a handle that HandleOf made; nullptr for none. */
QWidget* WidgetOf(WindowHandle handle);

/** A text of the core (bytes, normally UTF-8) for a widget; bytes that are not UTF-8 are Latin-1. */
QString TextOf(const std::string& bytes);

/**
 * Installed for the life of the application, before the main window is made, so that the
 * messages of its construction are shown. A status text without a time-out (the state of the
 * line) stays in the status line; one with a time-out shows over it for that long. Status texts
 * that come before the status line is attached are kept and shown when it is.
 */
class TQtDesktop : public DesktopServices {
 public:
  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                 unsigned style) override;
  void ShowStatus(const std::string& text, int timeoutMs) override;
  void WaitCursor(bool on) override;

  /** The status line that status texts go to (not owned; may go away before this does). */
  void AttachStatusBar(QStatusBar* statusBar);
  /** The status text that stays (the last one shown without a time-out). */
  QString StandingStatus() const { return standing_; }

 private:
  QPointer<QStatusBar> statusBar_;
  QPointer<QLabel> label_;
  QString standing_;
  int waitDepth_ = 0;
};

}  // namespace marlix
