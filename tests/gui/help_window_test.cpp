// The help: each request opens its page in the one help window, the pages link to one another
// and to nothing that is missing, and help asked for from a modal dialog, as an instrument's
// Help button does, can still be used.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QPushButton>
#include <QTextBrowser>
#include <QWindow>
#include <ostream>
#include <string>
#include <vector>

#include "controls_menu.h"
#include "gui_support.h"
#include "help_window.h"
#include "modal_watch.h"
#include "named_case.h"
#include "qt_desktop.h"

namespace marlix::test {
namespace {

// One row of the table. The command and data go to WinHelp as they stand. The page is a bare file
// name that the test puts behind qrc:/help/, and the title is expected twice: as the page's own
// title and, behind "Marlix Help: ", in the window's title bar.
struct PageCase : NamedCase {
  unsigned command;
  unsigned long data;
  const char* page;
  const char* title;
};

class HelpPageTable : public ::testing::TestWithParam<PageCase> {};

TEST_P(HelpPageTable, OpensThePageOfTheRequest) {
  const PageCase& c = GetParam();
  TQtDesktop services;
  QWidget owner;
  owner.show();
  services.WinHelp(HandleOf(&owner), "MRLXDEV.HLP", c.command, c.data);
  THelpWindow* help = services.HelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->Page().toStdString(), std::string("qrc:/help/") + c.page);
  EXPECT_EQ(help->PageTitle().toStdString(), c.title);
  EXPECT_EQ(help->windowTitle().toStdString(), std::string("Marlix Help: ") + c.title);
}

// PageCase is an aggregate with a base, so the first value of each row goes to NamedCase and the
// rest fill command, data, page and title in that order. The row with context 99 pins the
// fallback: a number that has no page must show the index, not an empty window.
INSTANTIATE_TEST_SUITE_P(
    Help, HelpPageTable,
    ::testing::Values(PageCase{"Index", kHelpIndex, 0, "index.html", "Marlix Studio Help"},
                      PageCase{"Oscilloscope", kHelpContext, 1, "oscilloscope.html", "The Oscilloscope"},
                      PageCase{"FunctionGenerator", kHelpContext, 2, "function_generator.html", "The Function Generator"},
                      PageCase{"SpectrumAnalyzer", kHelpContext, 3, "spectrum_analyzer.html", "The Spectrum Analyzer"},
                      PageCase{"UnknownContext", kHelpContext, 99, "index.html", "Marlix Studio Help"}),
    CaseName());

// Looks through the top-level widgets of the whole application, not those of one TQtDesktop, so a
// second help window is counted whoever opened it. Hidden ones are left out.
int VisibleHelpWindows() {
  int count = 0;
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<const THelpWindow*>(w) && w->isVisible()) ++count;
  return count;
}

TEST(Help, EveryRequestUsesTheOneHelpWindowAndItsLinksWork) {
  TQtDesktop services;
  services.WinHelp(nullptr, "MRLXDEV.HLP", kHelpContext, 1);
  THelpWindow* help = services.HelpWindow();
  ASSERT_NE(help, nullptr);
  services.WinHelp(nullptr, "MRLXDEV.HLP", kHelpIndex, 0);
  // The same pointer after a second request shows that the window was reused; the count below also
  // catches an extra one that HelpWindow() would not return.
  EXPECT_EQ(services.HelpWindow(), help);
  EXPECT_EQ(VisibleHelpWindows(), 1);

  // Following a link from the index, then Back and Contents.
  auto* browser = help->findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  // The browser stands on the index here, so the relative name resolves beside it under
  // qrc:/help/, as a clicked link would.
  browser->setSource(QUrl(QStringLiteral("development.html")));
  EXPECT_EQ(help->PageTitle(), "The Development Menu");
  help->findChild<QPushButton*>(QStringLiteral("BackButton"))->click();
  EXPECT_EQ(help->PageTitle(), "Marlix Studio Help");
  // Moves away from the index first; otherwise the title would already be right and the Contents
  // button could do nothing unnoticed.
  services.WinHelp(nullptr, "MRLXDEV.HLP", kHelpContext, 3);
  help->findChild<QPushButton*>(QStringLiteral("ContentsButton"))->click();
  EXPECT_EQ(help->PageTitle(), "Marlix Studio Help");
}

TEST(Help, EveryPageHasATitleIsReachableFromTheIndexAndLinksOnlyToWhatExists) {
  const QDir dir(QStringLiteral(":/help"));
  const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files);
  ASSERT_FALSE(pages.isEmpty());
  // The first group is the file and the second the anchor. "a.html#b" gives "a.html" and "b"; "#b"
  // gives an empty file, which the loop takes as the page itself. A web address would be captured
  // as a file too and fail as a missing page.
  const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(?:#([^\"]*))?\""));
  const QRegularExpression title(QStringLiteral("<title>[^<]+</title>"));
  QMap<QString, QString> text;
  for (const QString& page : pages) {
    QFile file(dir.filePath(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
    text[page] = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(title.match(text[page]).hasMatch()) << page.toStdString();
  }
  QSet<QString> reached{QStringLiteral("index.html")};
  QStringList toVisit{QStringLiteral("index.html")};
  // Walks the links breadth first from the index. A page is queued only when it is first reached,
  // so pages that link back to each other do not keep the loop going.
  while (!toVisit.isEmpty()) {
    const QString page = toVisit.takeFirst();
    for (auto it = href.globalMatch(text[page]); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const QString target = m.captured(1).isEmpty() ? page : m.captured(1);
      ASSERT_TRUE(text.contains(target)) << page.toStdString() << " links to " << target.toStdString();
      if (!m.captured(2).isEmpty()) {
        // An anchor counts only when it is written as name="..." in the target page; an id
        // attribute would not be found.
        EXPECT_TRUE(text[target].contains(QStringLiteral("name=\"%1\"").arg(m.captured(2))))
            << page.toStdString() << " links to " << m.captured(0).toStdString();
      }
      if (!reached.contains(target)) {
        reached.insert(target);
        toVisit << target;
      }
    }
  }
  for (const QString& page : pages) EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " is not linked";
}

/** Follows what every object is told about being blocked by a modal window, for its lifetime. */
class BlockWatch : public QObject {
 public:
  // A filter on the application object sees events before their receivers do, so windows created
  // after this point are followed as well.
  BlockWatch() { qApp->installEventFilter(this); }
  ~BlockWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // The set holds the last word for each object: blocked puts it in, unblocked takes it out. Its
    // pointers are only compared, so an object may be destroyed while it is still listed.
    if (event->type() == QEvent::WindowBlocked) blocked_.insert(receiver);
    if (event->type() == QEvent::WindowUnblocked) blocked_.remove(receiver);
    return false;
  }
  /** Whether the help window was last told it is blocked. */
  bool Blocked(THelpWindow* help) const {
    // Either the widget or its native window may have been told, so both are looked up. A window
    // handle that is still null is simply not in the set.
    return blocked_.contains(help) || blocked_.contains(help->windowHandle());
  }

 private:
  QSet<QObject*> blocked_;
};

TEST(Help, HelpAskedForFromAModalDialogIsNotBlockedByIt) {
  TQtDesktop services;
  QDialog instrument;
  instrument.setModal(true);
  instrument.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &instrument);

  // Must be in place before the help is asked for, since a block that comes as the window is shown
  // would otherwise be missed.
  BlockWatch watch;
  services.WinHelp(HandleOf(&instrument), "MRLXDEV.HLP", kHelpContext, 1);
  Spin();
  THelpWindow* help = services.HelpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_FALSE(watch.Blocked(help));

  // Once the dialog is gone the help stands on its own again.
  instrument.hide();
  services.WinHelp(nullptr, "MRLXDEV.HLP", kHelpIndex, 0);
  ASSERT_NE(help->windowHandle(), nullptr);
  EXPECT_EQ(help->windowHandle()->transientParent(), nullptr);
}

class InstrumentHelpTest : public GuiTest {};

TEST_F(InstrumentHelpTest, TheOscilloscopesHelpButtonOpensItsPageBesideTheRunningInstrument) {
  TMarlixWindow* window = Start(PortIni("SIM"));
  TQtDesktop& real = App().Desktop();
  // The fixture records desktop services; the program's real desktop takes over here so that the
  // Help button opens a real help window.
  InstallDesktop(&real);
  BlockWatch watch;
  QString page;
  bool helpShown = false;
  // Runs while the instrument is up, so it stores what it sees in page and helpShown for the
  // checks after Dispatch. The help must be examined before Exit, because only a running modal
  // instrument could block it.
  OnModal answer([&](QWidget* modal) {
    Click(modal, 120);  // Help
    if (THelpWindow* shown = real.HelpWindow()) {
      page = shown->Page();
      helpShown = shown->isVisible() && !watch.Blocked(shown);
    }
    Click(modal, 101);  // Exit
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  // The recorder goes back in before the checks, so that closing the window in TearDown is
  // recorded again.
  InstallDesktop(&desktop);
  EXPECT_EQ(page.toStdString(), "qrc:/help/oscilloscope.html");
  EXPECT_TRUE(helpShown) << "shown, and not blocked by the oscilloscope";
  // This desktop belongs to the application and outlives the test. A help window left open would
  // be counted by VisibleHelpWindows in a later test.
  if (THelpWindow* shown = real.HelpWindow()) shown->close();
}

}  // namespace
}  // namespace marlix::test
