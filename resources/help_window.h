#pragma once
// The program's help: its own pages (HTML in the Qt resources under :/help) in a window of
// their own.

#include <QString>
#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace marlix {

// The instruments' contexts in the help file, which their Help buttons open.
constexpr unsigned long kScopeHelpContext = 1;
constexpr unsigned long kFuncGenHelpContext = 2;
constexpr unsigned long kSpectrumHelpContext = 3;

/** The page that a help request opens: kHelpIndex the index, kHelpContext at an instrument's
    context that instrument's page; any other context the index. An empty name for a command
    that opens no page. */
QString HelpPageOf(unsigned command, unsigned long data);

/**
 * The help window ("HelpWindow"): a browser over the help pages with Contents, Back and
 * Forward. It is not modal, and the program keeps one: every help request shows its page in
 * the same window. It never keeps the program running once the main window has closed.
 */
class THelpWindow : public QWidget {
  Q_OBJECT

 public:
  THelpWindow();

  /**
   * Shows a page of the help (a file name under :/help, "index.html") and brings the window to
   * the front. owner is the window that asks (may be nullptr): when it is modal, the help
   * window is made its transient, so that it can still be read, scrolled and followed while
   * the modal window runs.
   */
  void ShowPage(const QString& page, QWidget* owner);

  /** The page shown, as a resource URL ("qrc:/help/index.html"). */
  QString Page() const;
  /** The title of the page shown. */
  QString PageTitle() const;

 private:
  void ShowTitle();

  QTextBrowser* browser_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* forward_ = nullptr;
};

}  // namespace marlix
