// The main window: its menus, its start-up in order, the timer, the close order, and a line
// that is not looked for again.

#include <QAction>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comm.h"
#include "controls_menu.h"
#include "env_var.h"
#include "gui_support.h"
#include "named_case.h"
#include "qt_desktop.h"
#include "session_terminal.h"

namespace marlix::test {
namespace {

// Drives the program's main window through its public calls and compares what it shows with
// literal expectations. Most tests start it with a configuration text built by PortIni, then look
// at the returned window and at the status lines and messages recorded in the fixture's desktop.
// The menu tests flatten each popup into text and command pairs first. Where the port is
// "BadValue" the line's Id is negative, so no terminal is needed. The tests that need a real line
// create a PtyMaster before Start, because its slave path goes into the configuration.
constexpr int kSeparator = -1;

struct MenuItem {
  // The label as the QAction holds it: an ampersand marks the mnemonic, and the part after a tab
  // is the key name shown beside it.
  std::string text;
  int command;  // kSeparator for a separator
};

struct Popup {
  std::string text;
  // Stays empty for an entry that has no menu, where the test checks the entry's own command
  // instead.
  std::vector<MenuItem> items;
};

// A separator becomes an empty text with kSeparator, whatever its action holds. An action whose
// data is unset reads as command 0, which is how the items of View and Port appear in the expected
// table.
std::vector<MenuItem> ItemsOf(const QMenu* menu) {
  std::vector<MenuItem> items;
  for (const QAction* a : menu->actions())
    items.push_back(a->isSeparator() ? MenuItem{"", kSeparator} : MenuItem{a->text().toStdString(), a->data().toInt()});
  return items;
}

void ExpectItems(const QMenu* menu, const std::vector<MenuItem>& expected) {
  const std::vector<MenuItem> got = ItemsOf(menu);
  // Keeps both indexes below in range. An ASSERT in a helper returns only from the helper, so the
  // calling test goes on to its next popup after a mismatch in size.
  ASSERT_EQ(got.size(), expected.size()) << menu->title().toStdString();
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(menu->title().toStdString() + " item " + std::to_string(i));
    EXPECT_EQ(got[i].command, expected[i].command);
    EXPECT_EQ(got[i].text, expected[i].text);
  }
}

class MainWindowTest : public GuiTest {};

// The command numbers are written out instead of taken from the kCm constants, so a renumbered
// entry fails here even when its constant changed along with it.
TEST_F(MainWindowTest, MenuBarHoldsEveryPopupAndCommandInOrder) {
  TMarlixWindow* window = Start(PortIni("BadValue"));
  const std::vector<Popup> left = {
      {"&File",
       {{"Clear", 24324}, {"Copy\tCtrl+Ins", 24321}, {"Cut\tShift+Del", 24320}, {"Delete\tDel", 24323},
        {"Paste\tShift+Ins", 24322}, {"", kSeparator}, {"&Find", 24326}, {"Find&Next", 24328},
        {"&Replace", 24327}, {"", kSeparator}, {"E&xit", 214}}},
      {"&Download", {}},
      {"&Applications", {{"", kSeparator}}},
      {"&Instruments",
       {{"&Filters", 204}, {"Function-&Gen", 205}, {"&Spectrum-Analyzer", 206}, {"&Oscilloscope", 207}}},
      {"De&velopment",
       {{"Set program &Name", 216}, {"Asm &Parameters...", 217}, {"", kSeparator},
        {"&Download program to Marlix", 202}, {"&Assemble program", 208}, {"&Edit program", 209},
        {"S&how ASM Listing", 218}, {"&Link program", 215}, {"", kSeparator}, {"E&xamples", 210},
        {"&Simulator", 211}, {"", kSeparator}, {"&Memory Test", 201}}},
      // The console's views, behind the popups whose places the menu resource gives.
      {"Vie&w",
       {{"&Find...\tCtrl+F", 0}, {"Find &next\tF3", 0}, {"Find &previous\tShift+F3", 0}, {"", kSeparator},
        {"&Time stamps\tCtrl+Shift+T", 0}, {"&Hex: the bytes both ways\tCtrl+Shift+H", 0},
        {"&Wrap long lines\tCtrl+Shift+W", 0}, {"&Latin-1: every byte as it came", 0}, {"", kSeparator},
        {"&Larger text\tCtrl++", 0}, {"&Smaller text\tCtrl+-", 0}, {"&Normal size\tCtrl+0", 0}, {"", kSeparator},
        {"Scroll&back...", 0}}},
      // The line under the user's hand, last on the left.
      {"&Port",
       {{"&Port...\tCtrl+Shift+P", 0}, {"&Connect\tCtrl+Shift+D", 0}, {"Send &Break\tCtrl+Shift+B", 0},
        {"", kSeparator}, {"&DTR", 0}, {"&RTS", 0}, {"", kSeparator}, {"&Flow Control", 0},
        {"Line &end and echo", 0}, {"", kSeparator}, {"&Send File...", 0}}},
  };
  // Holds only the entries on the left: Help sits on a bar of its own in the corner and is checked
  // separately below.
  const QList<QAction*> bar = window->menuBar()->actions();
  ASSERT_EQ(bar.size(), static_cast<qsizetype>(left.size()));
  for (size_t i = 0; i < left.size(); ++i) {
    SCOPED_TRACE(left[i].text);
    const QAction* entry = bar[static_cast<qsizetype>(i)];
    EXPECT_EQ(entry->text().toStdString(), left[i].text);
    if (left[i].text == "&Download") {
      EXPECT_EQ(entry->menu(), nullptr) << "Download is a command on the bar itself";
      EXPECT_EQ(entry->data().toInt(), 219);
    } else {
      // Stops before ExpectItems, which dereferences the menu at once.
      ASSERT_NE(entry->menu(), nullptr);
      ExpectItems(entry->menu(), left[i].items);
    }
  }
  // Help stands at the right end of the bar.
  ASSERT_NE(window->HelpBar(), nullptr);
  EXPECT_EQ(window->menuBar()->cornerWidget(Qt::TopRightCorner), window->HelpBar());
  const QList<QAction*> right = window->HelpBar()->actions();
  ASSERT_EQ(right.size(), 1);
  EXPECT_EQ(right[0]->text().toStdString(), "&Help");
  ASSERT_NE(right[0]->menu(), nullptr);
  ExpectItems(right[0]->menu(), {{"&Help", 212}, {"&About", 213}, {"Open &Example Session...", 250}});

  // Key names in the menu are only shown: no action carries a shortcut of its own.
  for (const QAction* a : window->findChildren<QAction*>()) EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
  // Numbers that belong to no command must be refused: 203 is a gap between 202 and 204, 220 lies
  // just below the first application's 221, 231 just above the tenth's 230, and 0 is what an item
  // without a number reads as.
  for (const uint16_t command : {203, 220, 231, 0}) EXPECT_FALSE(window->Dispatch(command)) << command;
}

// An entry's command is 220 plus the number in its key, not its place in the popup: App4 gives 224
// and App10 gives 230. App3 has a file but no title and App5 has the title "BadValue", so both are
// left out and the later ones do not move up.
TEST_F(MainWindowTest, ApplicationsEntriesKeepTheirNumbersWhenTitlesAreMissing) {
  TMarlixWindow* window = Start(PortIni("BadValue",
                                        "App1TITLE=Blink\nApp2TITLE=Echo\nApp4TITLE=Tone\n"
                                        "App5TITLE=BadValue\nApp10TITLE=Sweep\nApp3FILE=x.obj\n"));
  // Index 2 is Applications, after File and Download.
  const QMenu* apps = window->menuBar()->actions().at(2)->menu();
  ASSERT_NE(apps, nullptr);
  ExpectItems(apps, {{"", kSeparator}, {"Blink", 221}, {"Echo", 222}, {"Tone", 224}, {"Sweep", 230}});
}

TEST_F(MainWindowTest, ApplicationsPopupShowsItsSeparatorAtTheTop) {
  TMarlixWindow* window = Start(PortIni("BadValue", "App1TITLE=Blink\nApp2TITLE=Echo\n"));
  QMenu* apps = window->menuBar()->actions().at(2)->menu();
  ASSERT_NE(apps, nullptr);
  // The popup is really opened, since the geometry and the picture examined below should be those
  // of a menu laid out on the screen.
  apps->popup(window->mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(WaitUntil([&] { return apps->isVisible(); }));
  const QList<QAction*> actions = apps->actions();
  ASSERT_EQ(actions.size(), 3);
  ASSERT_TRUE(actions[0]->isSeparator());
  // A separator that Qt collapses gets no room in the popup.
  const QRect separator = apps->actionGeometry(actions[0]);
  EXPECT_FALSE(separator.isEmpty());
  // QRect::bottom() is the last row inside the rectangle: a band with top 4 and height 9 ends at
  // 12, and an item right below it starts at 13.
  EXPECT_LE(separator.bottom(), apps->actionGeometry(actions[1]).top());
  // And its line is drawn inside the frame: in the middle of the popup the band holds a colour
  // other than the popup's background (taken below the last item's text).
  const QImage image = apps->grab().toImage();
  const int x = separator.center().x();
  const QRgb background = image.pixel(x, apps->actionGeometry(actions.last()).bottom() - 1);
  // The popup's outermost row is its outline, drawn over whatever lies there.
  bool drawn = false;
  // A band from row 0 to 5 is searched from row 1, as the outline in row 0 would otherwise pass
  // for the line. One differing pixel in the column is enough.
  for (int y = std::max(separator.top(), 1); y <= separator.bottom(); ++y) drawn = drawn || image.pixel(x, y) != background;
  EXPECT_TRUE(drawn) << "the separator's band is blank";
  apps->hide();
}

// The system hands a freed pseudo-terminal number out again, so the configured path can soon name
// somebody else's terminal. Opening it again would take that terminal's input and change its
// settings, hence the window has to give such a path up for good.
TEST_F(MainWindowTest, AConsoleWhoseBoardsPtyHasGoneNeverReadsTheTerminalGivenItsNumber) {
  auto board = std::make_unique<PtyMaster>();
  ASSERT_TRUE(board->Ok());
  const std::string slave = board->SlavePath();
  TMarlixWindow* window = Start(PortIni(slave));
  ASSERT_GE(window->Line().Id(), 0) << desktop.status.back();
  board.reset();
  const std::string lost = "Connection lost: " + slave +
                           " (the line hung up), not reopened: a pseudo-terminal that has gone never returns under "
                           "its number";
  // The loss has to be noticed before the next terminal is opened, otherwise the checks below
  // would not be about a line already given up.
  ASSERT_TRUE(WaitUntil([&] { return !desktop.status.empty() && desktop.status.back() == lost; }))
      << desktop.status.back();

  // A terminal window opened next is given the number; its user types a password.
  SessionTerminal terminal(slave);
  // Numbers are shared by the whole system, so another process can take this one first. That says
  // nothing about the window, so the test is skipped and does not fail.
  if (!terminal.Ok()) GTEST_SKIP() << slave << " was given to another test";
  // Taken before anything is typed, to be compared at the end: a window that opened and configured
  // the path would change them.
  const std::string settings = terminal.Settings();
  ASSERT_TRUE(terminal.Type("hunter2\n"));
  // No retry is left to open it: the line is given up, not tried again a second later.
  EXPECT_FALSE(window->Port().RetriesLine());
  EXPECT_EQ(window->Port().LineRetries(), 0);
  EXPECT_LT(window->Line().Id(), 0);
  EXPECT_EQ(window->Console()->Model().Text().find("hunter2"), std::string::npos);
  EXPECT_EQ(terminal.Settings(), settings) << "the terminal's settings are untouched";
  // Seven letters and the newline make 8 bytes, so a single byte read by the window would show.
  EXPECT_EQ(terminal.Unread(), 8) << "the password is still there for its shell";
  EXPECT_EQ(desktop.status.back(), lost);
}

// Calls InitMainWindow directly instead of Start, because the configuration file itself is what
// fails here.
TEST_F(MainWindowTest, StartsUpInOrderWithTheRightOwners) {
  // A configuration file that is there but cannot be read (a folder by its name): its message
  // has no owner, and no port is tried. The port's own box, owned by the window, and the start
  // without any configuration file are in ini_search_test.cpp.
  const EnvVar home("HOME", std::filesystem::current_path().c_str());
  const EnvVar xdg("XDG_CONFIG_HOME", nullptr);
  std::filesystem::create_directory(std::filesystem::current_path() / "MRLXDEV.INI");
  App().InitMainWindow();
  TMarlixWindow* window = App().MainWindow();
  // Exactly one message also shows that no second box about the port followed, and it makes
  // messages[0] valid for the checks below.
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Unable to open .INI file");
  EXPECT_EQ(desktop.messages[0].caption, "File Error");
  EXPECT_EQ(desktop.messages[0].owner, nullptr);
  EXPECT_EQ(desktop.messages[0].style, kMbIconStop);
  EXPECT_LT(window->Line().Id(), 0);

  EXPECT_EQ(window->windowTitle(), "Marlix");
  EXPECT_EQ(window->objectName(), "MarlixWindow");
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_TRUE(window->TimerRunning());
  EXPECT_EQ(window->OpenInstrument(), nullptr);
  EXPECT_TRUE(window->isVisible());

  const TConsoleEdit* console = window->Console();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(window->centralWidget(), console);
  EXPECT_EQ(console->property("controlId").toInt(), 4084);
  // Long lines wrap, as in a terminal; the horizontal bar stays, with nothing to scroll.
  EXPECT_TRUE(console->WrapsLines());
  EXPECT_EQ(console->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(console->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(console->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QPalette pal = console->palette();
  EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::Highlight), pal.color(QPalette::Active, QPalette::Highlight))
      << "the selection stays shown without the focus";
}

// No board is there to echo the character, so it can only come from the window's own handling. The
// model and the text on the widget are checked separately, since either could miss it.
TEST_F(MainWindowTest, WithNoLineTypedCharactersStillShow) {
  TMarlixWindow* window = Start(PortIni("BadValue"));
  ASSERT_LT(window->Line().Id(), 0);
  Type(window->Console(), 'q');
  Spin();
  EXPECT_EQ(window->Console()->Model().Text(), "q");
  EXPECT_EQ(window->Console()->DisplayedText(), "q");
}

class CountingPoll : public TInstrumentPoll {
 public:
  void Poll() override { ++polls; }
  int polls = 0;
};

// TimerRunning and TimerTicking differ: the first is true from start-up until the window closes,
// the second only while an instrument is set.
TEST_F(MainWindowTest, TimerOneDrivesTheOpenInstrumentOnly) {
  TMarlixWindow* window = Start(PortIni("BadValue"));
  EXPECT_EQ(window->TimerPeriodMs(), 100);
  EXPECT_TRUE(window->TimerRunning());
  EXPECT_FALSE(window->TimerTicking()) << "with no instrument open the program does not wake";
  CountingPoll instrument;
  window->SetOpenInstrument(&instrument);
  EXPECT_TRUE(window->TimerTicking());
  // Two polls rather than one show that the timer repeats; at a period of 100 ms this takes about
  // 200 ms.
  EXPECT_TRUE(WaitUntil([&] { return instrument.polls >= 2; }));
  // The window was given the plain address of a local object, so it has to be cleared before that
  // object goes out of scope.
  window->SetOpenInstrument(nullptr);
  EXPECT_FALSE(window->TimerTicking());
  // Read after the instrument is taken away, so any later poll raises the count above it.
  const int polls = instrument.polls;
  Spin();
  EXPECT_EQ(instrument.polls, polls);
}

// A device that notes, when it is closed, whether timer 1 was still running.
class CloseProbe : public CommDevice {
 public:
  CloseProbe(TMarlixWindow* window, int* closedWithTimer) : window_(window), closedWithTimer_(closedWithTimer) {}
  // The line owns the device, so this destructor marks the moment of closing. It asks the window
  // for the timer's state, which means the window must still exist when the line lets the device
  // go.
  ~CloseProbe() override { *closedWithTimer_ = window_->TimerRunning() ? 1 : 0; }
  int Read(std::span<uint8_t>) override { return 0; }
  int Write(std::span<const uint8_t> bytes) override { return static_cast<int>(bytes.size()); }
  TCommSettings Current() const override { return {}; }
  int Configure(const TCommSettings&, std::string*) override { return 0; }
  uint16_t TakeErrors() override { return 0; }
  int ReadyFd() const override { return -1; }

 private:
  TMarlixWindow* window_;
  // Belongs to the test and is written only by the destructor, so it must outlive the device.
  int* closedWithTimer_;
};

class CloseOrder : public MainWindowTest, public ::testing::WithParamInterface<Named<bool>> {};

// Both ways out, the Exit command and the closing of the window, must lead to the same order.
TEST_P(CloseOrder, ClosesTheLineBeforeTheTimerStops) {
  const bool byExit = GetParam().value;
  TMarlixWindow* window = Start(PortIni("BadValue"));
  // Three outcomes stay apart: -1 means the device was never destroyed, 0 that the timer had
  // already stopped, 1 that it was still running.
  int closedWithTimer = -1;
  // Start with "BadValue" leaves the line without a device, so the probe can take that place.
  // Attach receives the ownership, and the test keeps no pointer to it.
  ASSERT_GE(window->Line().Attach(std::make_unique<CloseProbe>(window, &closedWithTimer)), 0);

  if (byExit) EXPECT_TRUE(window->Dispatch(kCmExit));
  else window->close();

  EXPECT_EQ(closedWithTimer, 1) << "the line closes while the timer still runs";
  EXPECT_FALSE(window->TimerRunning());
  EXPECT_EQ(window->Line().Id(), -1);
  EXPECT_FALSE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, CloseOrder,
                         ::testing::Values(Named<bool>{"ByExit", true}, Named<bool>{"ByWindowClose", false}),
                         CaseName());

// Looks from the board's end of a real pseudo-terminal, which tells whether the slave itself was
// closed and not just whether the window's Id was reset.
TEST_F(MainWindowTest, ClosingReleasesARealTty) {
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  TMarlixWindow* window = Start(PortIni(board.SlavePath()));
  ASSERT_GE(window->Line().Id(), 0);
  EXPECT_EQ(desktop.status.back(), "Connected: " + board.SlavePath() + " 9600 8N1");
  // Checked before closing as well, so that the false afterwards proves a change.
  EXPECT_TRUE(board.SlaveOpen());
  EXPECT_TRUE(window->LineWatch().Armed());

  window->CloseWindow();

  EXPECT_FALSE(board.SlaveOpen()) << "the board's end sees the line closed";
  EXPECT_EQ(window->Line().Id(), -1);
  EXPECT_FALSE(window->TimerRunning());
  // A watch still armed would go on waiting on a line that is already closed.
  EXPECT_FALSE(window->LineWatch().Armed());
}

}  // namespace
}  // namespace marlix::test
