// The console's hex view and line wrap on a real pseudo-terminal, toggled by their keys; the View
// menu's choices kept in the configuration file the program loaded; a middle click pasting the
// X primary selection.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "find_bar.h"
#include "gui_support.h"
#include "hex_store.h"
#include "ini_table.h"
#include "modal_watch.h"
#include "port_dialog.h"
#include "named_case.h"

namespace marlix::test {
namespace {

// Drives the console window on a pseudo-terminal through keys, mouse clicks and menu items, then
// checks what it shows, what reached the board and what its configuration file holds. The first
// group of tests works with a live board: bytes go in through BoardSends, and the hex rows,
// wrapped rows, selection and clipboard are read back from the console. The second group starts
// the program on a configuration whose port is BadValue, changes a view and compares the file
// afterwards, or goes the other way and checks the view that a configuration produces. A dialog
// that the program opens is answered by an OnModal callback, which has to be in place before the
// step that opens it.
QAction* ViewItem(TMarlixWindow* window, const QString& start) {
  for (QAction* bar : window->menuBar()->actions()) {
    if (bar->text() != "Vie&w" || !bar->menu()) continue;
    for (QAction* item : bar->menu()->actions())
      if (item->text().startsWith(start)) return item;
  }
  return nullptr;
}

/** A key as the user presses it in the window, which has the keyboard. */
void Key(TMarlixWindow* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier | Qt::ShiftModifier) {
  // A fatal assertion in here returns from this helper only, so a caller goes on to its own checks
  // even when the window did not become active.
  if (!window->isActiveWindow()) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, kEventDeadlineMs));
  }
  QTest::keyClick(window->Console(), key, mods);
}

/** Whether no message box was shown about the configuration's saving (the missing port may
    have one of its own). */
bool NoSaveMessage(const RecordingDesktop& desktop) {
  return std::none_of(desktop.messages.begin(), desktop.messages.end(),
                      [](const ShownMessage& m) { return m.text.find("save") != std::string::npos || m.text.find("Console") != std::string::npos; });
}

/** Whether a pixel of the band of rows [top, top + height) of the image is mostly blue. */
bool HasBlueInk(const QImage& image, int top, int height) {
  // Callers compute top as a row's middle less half a row height, which may fall just outside the
  // image, so both ends of the band are clamped.
  for (int y = std::max(0, top); y < std::min(image.height(), top + height); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The margins keep grey shades out: white has 255 in each channel, and 255 is not more than
      // 255 + 60. Only a clear lead of blue over both red and green counts as ink.
      if (c.blue() > c.red() + 60 && c.blue() > c.green() + 30) return true;
    }
  return false;
}

// Fixes the model's clock, so that the time column of copied hex rows can be compared as literal
// text.
class ConsoleHexTest : public ConsoleWindowTest {
 protected:
  void SetUp() override {
    ConsoleWindowTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that function, so without this
    // check the next line could use a console that was not set up.
    if (HasFatalFailure()) return;
    // Milliseconds since midnight: 12 h is 43200000, 34 min is 2040000, 56 s is 56000, and 789
    // remain.
    console->Model().SetClock([] { return 45296789u; });  // 12:34:56.789
  }
  // Unlike Key, this sends the key straight to the console and does not activate the window first.
  void Keys(int key) { QTest::keyClick(console, static_cast<Qt::Key>(key), Qt::ControlModifier | Qt::ShiftModifier); }
};

TEST_F(ConsoleHexTest, CtrlShiftHShowsTheBytesBothWaysInTheirColoursAndSendsNothing) {
  Type(console, 'l');
  EXPECT_EQ(board.Receive(1), "l");
  // The second argument is the whole text expected in the console afterwards, not just the new
  // part. The typed l and its echo show there as one l, while the hex store keeps them as two
  // rows, one sent and one received.
  BoardSends("l\r\n> ", "l\r\n> ");
  Keys(Qt::Key_H);
  ASSERT_TRUE(console->ShowsHex());
  EXPECT_TRUE(ViewItem(window, "&Hex")->isChecked()) << "the menu tells the view";
  const THexStore& hex = console->Model().Hex();
  ASSERT_EQ(hex.RowCount(), 2u);
  // What was sent in blue, what came in the text's colour.
  PaintOutstanding(console->viewport(), console->PointOfHexRow(1));
  const QImage shown = console->viewport()->grab().toImage();
  const int row = console->RowHeight();
  // PointOfHexRow gives a point at mid-height of its row, so stepping up half a row height puts
  // the band exactly over that row.
  EXPECT_TRUE(HasBlueInk(shown, console->PointOfHexRow(0).y() - row / 2, row)) << "the typed l";
  EXPECT_FALSE(HasBlueInk(shown, console->PointOfHexRow(1).y() - row / 2, row)) << "the echo and the prompt";
  // Both rows selected with the mouse and copied as text.
  QTest::mouseClick(console->viewport(), Qt::LeftButton, {}, console->PointOfHexRow(0));
  QTest::mouseClick(console->viewport(), Qt::LeftButton, Qt::ShiftModifier, console->PointOfHexRow(1));
  Keys(Qt::Key_C);
  // The offset column runs on across both directions: the typed l is byte 0, so the board's five
  // bytes start at 1. CR and LF show as dots in the text column.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "12:34:56.789  00000000  TX  6c                                                l\n"
            "12:34:56.789  00000001  RX  6c 0d 0a 3e 20                                    l..> \n");
  // Back to the text, as it was; nothing of it went to the board.
  Keys(Qt::Key_H);
  EXPECT_FALSE(console->ShowsHex());
  EXPECT_EQ(console->LineText(0), "l");
  EXPECT_EQ(console->LineText(1), "> ");
  EXPECT_EQ(SentUntilNow(), "") << "Ctrl+Shift+H and Ctrl+Shift+C are the window's, not Ctrl+H and Ctrl+C";
  EXPECT_EQ(console->Model().Text(), "l\r\n> ");
}

TEST_F(ConsoleHexTest, ARowThatGrowsRepaintsOnlyItselfAndFindGoesToItsRow) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "0123456789abcdef";
  BoardSends(text, text);
  Keys(Qt::Key_H);
  ASSERT_TRUE(console->ShowsHex());
  ASSERT_TRUE(console->FollowsEnd());
  BoardSends("xy", text + "xy");
  const uint64_t last = console->Model().Hex().EndRow() - 1;
  // Paints still due from the bytes above are used up before the recorder is attached; otherwise
  // they would be counted as caused by the z.
  PaintOutstanding(console->viewport(), console->PointOfHexRow(last));
  QRegion painted;
  PaintRecorder recorder(console->viewport(), &painted);
  BoardSends("z", text + "xyz");
  ASSERT_TRUE(WaitUntil([&] { return !painted.isEmpty(); })) << "the row was painted";
  // Lets the remaining paints arrive before measuring. The bounding rectangle spans whatever was
  // painted, so a second row repainted anywhere would make it taller than one row.
  PaintOutstanding(console->viewport(), console->PointOfHexRow(last));
  EXPECT_LE(painted.boundingRect().height(), console->RowHeight());
  // The find bar looks in the rows as they show, and goes round at the end.
  // Typed into the bar, the text looked for stays on the first row that holds it as it grows.
  QTest::keyClick(console, Qt::Key_F, Qt::ControlModifier);
  // These are the hex digits of "012", which the repeated text holds from its first row on.
  QTest::keyClicks(window->FindBar()->findChild<QLineEdit*>(), "30 31 32");
  EXPECT_EQ(console->HexSelFirst(), console->Model().Hex().FirstRow());
  window->FindBar()->findChild<QLineEdit*>()->clear();
  // The bytes of "xyz". The z joined the row that already held "xy", so the row number taken
  // before it arrived still names the last row.
  QTest::keyClicks(window->FindBar()->findChild<QLineEdit*>(), "78 79 7a");
  EXPECT_EQ(console->HexSelFirst(), last);
  // Emptied so that the last status entry can only come from F3. The single match is on the
  // selected row, so the search goes past the end and comes back to the same row.
  desktop.status.clear();
  QTest::keyClick(console, Qt::Key_F3);
  EXPECT_EQ(console->HexSelFirst(), last);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Passed the end, continued from the top");
}

TEST_F(ConsoleHexTest, LongLinesWrapAtTheWidthAndCtrlShiftWScrollsThemInstead) {
  ASSERT_TRUE(console->WrapsLines()) << "long lines wrap, as in a terminal";
  std::string line(300, 'a');
  // The X at each tenth place makes positions distinguishable: a selection that is off by one can
  // differ from the expected text, which a run of equal letters would hide.
  for (size_t i = 0; i < line.size(); i += 10) line[i] = 'X';
  std::string text;
  for (int i = 0; i < 30; ++i) {
    text += line + "\r\n";
    BoardSends(line + "\r\n", text);
  }
  text += "end> ";
  BoardSends("end> ", text);
  EXPECT_EQ(console->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
  EXPECT_EQ(console->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // Following the end: the last line stands in sight at the bottom.
  ASSERT_TRUE(console->FollowsEnd());
  // Positions count shown characters, where a line break takes one place and not the two of CR LF.
  // Going back 5 for "end> " and 301 for 300 characters and their break reaches the start of the
  // last long line.
  const int end = static_cast<int>(console->ShownLength());
  const QPoint last = console->PointOfShown(end);
  EXPECT_GT(last.y(), console->viewport()->height() - 2 * console->RowHeight());
  EXPECT_LT(last.y(), console->viewport()->height());
  // The last long line goes on in the rows under its start, at the left edge.
  const int lineStart = end - 5 - 301;
  const QPoint first = console->PointOfShown(lineStart);
  // Counts up to the first character that stands on another row. Without wrapping the loop would
  // stop only at 301, the start of the next line, so the upper bound of 300 below is what proves
  // the wrap.
  int wrapAt = 1;
  while (console->PointOfShown(lineStart + wrapAt).y() == first.y()) ++wrapAt;
  EXPECT_GT(wrapAt, 20);
  EXPECT_LT(wrapAt, 300);
  EXPECT_EQ(console->PointOfShown(lineStart + wrapAt).x(), first.x());
  EXPECT_EQ(console->PointOfShown(lineStart + wrapAt).y(), first.y() + console->RowHeight());
  // A drag across the row boundary selects the characters on both sides of it.
  const auto inside = [&](int shown) { return (console->PointOfShown(shown) + console->PointOfShown(shown + 1)) / 2; };
  // Three characters before the boundary and two after it. With wrapAt at 80 the selection covers
  // places 77 to 81, which read "aaaXa".
  QTest::mouseClick(console->viewport(), Qt::LeftButton, {}, console->PointOfShown(lineStart + wrapAt - 3));
  QTest::mouseClick(console->viewport(), Qt::LeftButton, Qt::ShiftModifier, console->PointOfShown(lineStart + wrapAt + 2));
  EXPECT_EQ(console->SelectedText().toStdString(), line.substr(static_cast<size_t>(wrapAt - 3), 5));
  EXPECT_EQ(console->LineTextAt(inside(lineStart + wrapAt + 1)).toStdString(), line) << "a wrapped row is its line";
  // Unwrapped, the line is one row and the horizontal bar scrolls it.
  QTest::keyClick(console, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(console->WrapsLines());
  EXPECT_FALSE(ViewItem(window, "&Wrap")->isChecked());
  EXPECT_GT(console->horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(console->FollowsEnd());
  QTest::keyClick(console, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(console->WrapsLines());
  EXPECT_EQ(console->horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(console->FollowsEnd());
  EXPECT_EQ(SentUntilNow(), "");
}

TEST_F(ConsoleHexTest, TheFindBarHighlightsAndShowsAMatchOnAWrappedRow) {
  std::string line(400, '.');
  // The two matches start 35 characters apart, at 350 and 385, and the second one is looked up
  // below by that distance from the selection's anchor.
  line.replace(350, 6, "needle");
  line.replace(385, 6, "needle");
  std::string text = line + "\r\n";
  for (int i = 0; i < 60; ++i) text += "short " + std::to_string(i) + "\r\n";
  BoardSends(text, text);
  // The sixty short lines put the long one far above the bottom, so the search has to scroll back
  // to bring its match into sight.
  console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
  QTest::keyClick(console, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(window->FindBar()->findChild<QLineEdit*>(), "needle");
  EXPECT_EQ(console->SelectedText(), "needle");
  // The match's row is in sight, with the highlight painted under it.
  const QPoint at = console->PointOfShown(console->ShownAnchor());
  ASSERT_GE(at.y(), 0);
  ASSERT_LT(at.y(), console->viewport()->height());
  EXPECT_GT(at.y(), console->RowHeight()) << "the needle is on a later row of its line";
  // The other match, further on in the same line, is marked where it shows.
  const QPoint other = console->PointOfShown(console->ShownAnchor() + 35);
  PaintOutstanding(console->viewport(), other);
  const QImage shown = console->viewport()->grab().toImage();
  // Above the glyphs, in the cell's own colour.
  const QColor marked = shown.pixelColor(other + QPoint(2, 1 - console->RowHeight() / 2));
  EXPECT_EQ(marked, QColor(0xff, 0xe0, 0x70)) << marked.name().toStdString();
  Keys(Qt::Key_C);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "needle");
}

TEST_F(ConsoleHexTest, AMiddleClickSendsThePrimarySelectionLikeAPaste) {
  // The selection is supplied by a function, so the test does not depend on what the desktop's
  // real primary selection holds.
  console->SetPrimarySource([] { return QStringLiteral("dir\nrun"); });
  QTest::mouseClick(console->viewport(), Qt::MiddleButton, {}, QPoint(20, 20));
  EXPECT_EQ(board.Receive(7), "dir\rrun");
  const THexStore& hex = console->Model().Hex();
  ASSERT_EQ(hex.RowCount(), 1u) << "what was pasted shows in hex as sent";
  EXPECT_EQ(hex.Row(hex.FirstRow()).Direction, TLineDirection::Sent);
  EXPECT_EQ(hex.Row(hex.FirstRow()).Bytes, "dir\rrun");
  console->SetPrimarySource([] { return QString(); });
  QTest::mouseClick(console->viewport(), Qt::MiddleButton, {}, QPoint(20, 20));
  EXPECT_EQ(SentUntilNow(), "") << "an empty selection sends nothing";
  EXPECT_EQ(console->Model().Text(), "") << "a paste shows only as the board echoes it";
}

// The View menu's choices, written back into the configuration that was loaded.

struct SaveCase : NamedCase {
  // Changes a view as the user does; returns the line the file then holds.
  std::function<std::string(TMarlixWindow*)> change;
};

class ViewSaveTable : public GuiTest, public ::testing::WithParamInterface<SaveCase> {};

// Mixes line endings on purpose: the added lines end in CR LF while the CommPort line ends in LF
// alone, and a save has to leave each of them as it was.
const std::string kIni = PortIni("BadValue", "; the board on the bench\r\nConsoleLimit=8191\r\n");

TEST_P(ViewSaveTable, AChangeIsKeptInTheConfigurationFile) {
  TMarlixWindow* window = Start(kIni);
  ASSERT_EQ(FileText("MRLXDEV.INI"), kIni);
  const std::string written = GetParam().change(window);
  const std::string after = FileText("MRLXDEV.INI");
  std::string lines = after;
  // The CRs are dropped from a copy, so the new line is found whichever ending it was given, while
  // the checks on the untouched text still see the endings. The line breaks around the wanted text
  // make it match a whole line: ConsoleLimit=50000 would not be found in ConsoleLimit=500000.
  std::erase(lines, '\r');
  EXPECT_NE(lines.find("\n" + written + "\n"), std::string::npos) << after;
  EXPECT_NE(after.find("; the board on the bench\r\n"), std::string::npos) << "the rest stays";
  EXPECT_NE(after.find("CommPort=BadValue\n"), std::string::npos);
  EXPECT_TRUE(NoSaveMessage(desktop));
}

// The answer is registered before the item is triggered, because triggering opens the dialog, and
// it stays in scope until the function ends.
void ChooseScrollback(TMarlixWindow* window, int limit) {
  OnModal answer([limit](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->setIntValue(limit);
    dialog->accept();
  });
  ViewItem(window, "Scroll&back")->trigger();
}

INSTANTIATE_TEST_SUITE_P(
    Console, ViewSaveTable,
    ::testing::Values(
        SaveCase{{"Hex"}, [](TMarlixWindow* w) { Key(w, Qt::Key_H); return std::string("ConsoleHex=1"); }},
        SaveCase{{"HexOffAgain"},
                 [](TMarlixWindow* w) {
                   // Switching back writes an explicit 0; the key is not taken out of the file
                   // again.
                   Key(w, Qt::Key_H);
                   Key(w, Qt::Key_H);
                   return std::string("ConsoleHex=0");
                 }},
        SaveCase{{"Wrap"}, [](TMarlixWindow* w) { Key(w, Qt::Key_W); return std::string("ConsoleWrap=0"); }},
        SaveCase{{"TimeStamps"}, [](TMarlixWindow* w) { Key(w, Qt::Key_T); return std::string("ConsoleTimeStamps=1"); }},
        SaveCase{{"Latin1"},
                 [](TMarlixWindow* w) {
                   ViewItem(w, "&Latin-1")->trigger();
                   return std::string("ConsoleCharset=Latin-1");
                 }},
        SaveCase{{"LargerText"},
                 [](TMarlixWindow* w) {
                   // The size is read at run time, since the font's own size may differ between
                   // machines.
                   const int points = w->Console()->FontPoints();
                   Key(w, Qt::Key_Plus, Qt::ControlModifier);
                   EXPECT_EQ(w->Console()->FontPoints(), points + 1);
                   return "ConsoleFontSize=" + std::to_string(points + 1);
                 }},
        SaveCase{{"Scrollback"},
                 [](TMarlixWindow* w) {
                   // The configuration already holds ConsoleLimit=8191, so this case changes the
                   // value of a key that is present.
                   ChooseScrollback(w, 50000);
                   return std::string("ConsoleLimit=50000");
                 }}),
    CaseName());

// Accepting the dialog with the value it already had must change neither the file, compared byte
// for byte, nor the step by which the console trims.
TEST_F(GuiTest, TheSameScrollbackAgainLeavesConsoleLimit8191AsItWas) {
  TMarlixWindow* window = Start(kIni);
  ASSERT_EQ(window->Console()->Model().TextLimit(), 8191u);
  ChooseScrollback(window, 8191);
  EXPECT_EQ(FileText("MRLXDEV.INI"), kIni);
  EXPECT_EQ(window->Console()->Model().TrimStep(), 2048u) << "the old steps stay";
}

TEST_F(GuiTest, WithoutAConfigurationTheViewHoldsForTheRunOnly) {
  // The first start offers to write a configuration; declined, the window runs without one.
  bool declined = false;
  const OnModal decline([&](QWidget* modal) {
    auto* dialog = qobject_cast<TPortDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << "the first start's Port dialog";
    dialog->reject();
    declined = true;
  });
  App().InitMainWindow();
  TMarlixWindow* shown = App().MainWindow();
  ASSERT_NE(shown, nullptr);
  // Both conditions are needed: the callback has run, and the window no longer holds its Port
  // dialog, so the key that follows goes to a window without it.
  ASSERT_TRUE(WaitUntil([&] { return declined && !shown->Port().PortDialog(); }));
  Key(shown, Qt::Key_H);
  EXPECT_TRUE(shown->Console()->ShowsHex());
  EXPECT_FALSE(std::filesystem::exists("MRLXDEV.INI"));
  EXPECT_FALSE(std::filesystem::exists(shown->IniPath())) << shown->IniPath();
}

TEST_F(GuiTest, ASaveThatFailsIsToldOnTheStatusLine) {
  // A table full to its last key line cannot take a key it does not hold.
  std::string full = PortIni("BadValue");
  // PortIni's own entries take places in the table too. The 5 must not exceed their number, or a
  // place would stay free and the save would succeed.
  for (int i = 0; i < TIniTable::kMaxEntries - 5; ++i) full += "Spare" + std::to_string(i) + "=1\n";
  TMarlixWindow* window = Start(full);
  Key(window, Qt::Key_H);
  EXPECT_TRUE(window->Console()->ShowsHex()) << "the view changes all the same";
  EXPECT_EQ(FileText("MRLXDEV.INI"), full);
  ASSERT_FALSE(desktop.status.empty());
  // Only the start is compared, because the file's path follows it.
  EXPECT_TRUE(desktop.status.back().starts_with("Cannot save ConsoleHex=1 in ")) << desktop.status.back();
  EXPECT_TRUE(NoSaveMessage(desktop)) << "no message box";
}

// One start of the program: the lines added to the configuration and the view expected from them.
// The size is given relative to the font's normal one, so the table holds no machine's absolute
// size.
struct StartCase : NamedCase {
  const char* ini;
  bool hex;
  bool wrap;
  int pointsOverNormal;
};

class StartTable : public GuiTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTable, TheConfigurationChoosesHexWrapAndSizeAtStart) {
  const StartCase& c = GetParam();
  TMarlixWindow* window = Start(PortIni("BadValue", c.ini));
  TConsoleEdit* console = window->Console();
  EXPECT_EQ(console->ShowsHex(), c.hex);
  EXPECT_EQ(ViewItem(window, "&Hex")->isChecked(), c.hex);
  EXPECT_EQ(console->WrapsLines(), c.wrap);
  EXPECT_EQ(ViewItem(window, "&Wrap")->isChecked(), c.wrap);
  EXPECT_EQ(console->FontPoints(), console->NormalFontPoints() + c.pointsOverNormal);
}

// Defaults and WrapOn expect the same view: a missing ConsoleWrap means the same as an explicit 1,
// while a missing ConsoleHex leaves the hex view off.
INSTANTIATE_TEST_SUITE_P(Console, StartTable,
                         ::testing::Values(StartCase{{"Defaults"}, "", false, true, 0},
                                           StartCase{{"Hex"}, "ConsoleHex=1\n", true, true, 0},
                                           StartCase{{"NoWrap"}, "ConsoleWrap=0\n", false, false, 0},
                                           StartCase{{"WrapOn"}, "ConsoleWrap=1\n", false, true, 0}),
                         CaseName());

TEST_F(GuiTest, TheConfigurationSetsTheFontSize) {
  TMarlixWindow* window = Start(PortIni("BadValue", "ConsoleFontSize=17\n"));
  EXPECT_EQ(window->Console()->FontPoints(), 17);
}

TEST_F(GuiTest, AFontSizeThatIsNoneIsToldAndTheFontKeepsItsSize) {
  TMarlixWindow* window = Start(PortIni("BadValue", "ConsoleFontSize=huge\n"));
  EXPECT_EQ(window->Console()->FontPoints(), window->Console()->NormalFontPoints());
  ASSERT_FALSE(desktop.status.empty());
  // Looks through the whole status history, since other messages of the start may come before or
  // after this one.
  EXPECT_NE(std::find(desktop.status.begin(), desktop.status.end(),
                      "ConsoleFontSize=huge is not a size from 4 to 40 points: the console keeps its font's own size"),
            desktop.status.end());
}

}  // namespace
}  // namespace marlix::test
