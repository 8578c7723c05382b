/*
 * Turns help requests into page names and shows the pages in a browser window with its own
 * history. HelpPageOf picks the file name, ShowPage loads it under kHelpRoot and brings the window
 * forward, and the browser's signals then keep the title and the Back and Forward buttons in step,
 * also when the reader follows a link. The window is reused between requests, so ShowPage sets its
 * tie to a modal owner afresh each time.
 */
#include "help_window.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "desktop_services.h"

namespace marlix {
namespace {

const QString kHelpRoot = QStringLiteral("qrc:/help/");
const QString kIndexPage = QStringLiteral("index.html");

}  // namespace

QString HelpPageOf(unsigned command, unsigned long data) {
  if (command == kHelpIndex) return kIndexPage;
  // An empty name tells the caller to show nothing; TQtDesktop::WinHelp then returns before it
  // makes a window.
  if (command != kHelpContext) return {};
  switch (data) {
    case kScopeHelpContext: return QStringLiteral("oscilloscope.html");
    case kFuncGenHelpContext: return QStringLiteral("function_generator.html");
    case kSpectrumHelpContext: return QStringLiteral("spectrum_analyzer.html");
    default: return kIndexPage;
  }
}

THelpWindow::THelpWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  // Help left open must not keep the program alive after its main window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  QIcon icon;
  for (const char* size : {"16", "32", "48"}) icon.addFile(QStringLiteral(":/DSPICON/%1.png").arg(QLatin1String(size)));
  setWindowIcon(icon);

  auto* contents = new QPushButton(tr("&Contents"), this);
  contents->setObjectName(QStringLiteral("ContentsButton"));
  back_ = new QPushButton(tr("&Back"), this);
  back_->setObjectName(QStringLiteral("BackButton"));
  forward_ = new QPushButton(tr("&Forward"), this);
  forward_->setObjectName(QStringLiteral("ForwardButton"));
  // Both start disabled as there is no history yet; the browser's availability signals switch them
  // from then on.
  back_->setEnabled(false);
  forward_->setEnabled(false);

  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back_);
  buttons->addWidget(forward_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);

  connect(contents, &QPushButton::clicked, this, [this] { browser_->setSource(QUrl(kHelpRoot + kIndexPage)); });
  connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
  // Covers links, Back, Forward and Contents, which change the page without going through
  // ShowPage.
  connect(browser_, &QTextBrowser::sourceChanged, this, &THelpWindow::ShowTitle);
  resize(680, 600);
}

void THelpWindow::ShowPage(const QString& page, QWidget* owner) {
  const QUrl url(kHelpRoot + page);
  // A page already shown is not loaded again, which keeps the reader's place.
  if (browser_->source() != url) browser_->setSource(url);
  else ShowTitle();

  // A modal window blocks every window but its own transients; help asked for from a modal
  // dialog must stay usable beside it. Otherwise the help stands on its own.
  QWidget* top = owner ? owner->window() : nullptr;
  // Null for a non-modal owner, which also undoes the tie left by an earlier request from a modal
  // dialog.
  QWindow* modalParent = top && top->isModal() ? top->windowHandle() : nullptr;
  // Before the first show windowHandle() would be null and the transient parent would be skipped.
  winId();  // makes the native window, whose transient parent is set here
  if (QWindow* handle = windowHandle()) handle->setTransientParent(modalParent);

  show();
  raise();
  activateWindow();
}

// Includes the prefix, so the result is no argument for ShowPage, which adds kHelpRoot itself.
QString THelpWindow::Page() const { return browser_->source().toString(); }

QString THelpWindow::PageTitle() const { return browser_->documentTitle(); }

void THelpWindow::ShowTitle() {
  const QString title = browser_->documentTitle();
  setWindowTitle(title.isEmpty() ? tr("Marlix Help") : tr("Marlix Help: %1").arg(title));
}

}  // namespace marlix
