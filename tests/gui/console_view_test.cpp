// The console's own view on a real pseudo-terminal: selecting with the mouse and the keys,
// keys that never change what came, the terminal's styles on the screen, a cleared screen at
// the top, a counter that repaints only its own row, and the View menu: the find bar, time
// stamps, the charset, the text's size and the scrollback.

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QAction>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "find_bar.h"
#include "gui_support.h"
#include "modal_watch.h"
#include "named_case.h"

namespace marlix::test {
namespace {

// The tests use the console as a person would, with mouse and key events, and read back the
// selection, the pixels, the painted region or the top line. Two countings run side by side: shown
// positions count what the view displays, while the model's offsets count raw bytes, with escape
// sequences and both bytes of CR LF. Many gestures are followed by a check that the board got
// nothing and that the model's text is unchanged. The last tests need no board: they check the
// time stamp's text, and start the program with different settings to compare the view and its
// menu.
class ConsoleViewTest : public ConsoleWindowTest {
 protected:
  /** The mouse as the user works it on the console, with the event's own time in ms. */
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers mods = Qt::NoModifier, quint64 timeMs = 0) const {
    // The event goes to the viewport, the child of a scroll area that takes the mouse, and its
    // position is in the viewport's coordinates.
    QWidget* viewport = console->viewport();
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, held, mods);
    // The time is set by hand, so a test chooses how far apart two clicks are without waiting.
    event.setTimestamp(timeMs);
    // sendEvent returns after the event is handled, so the result can be checked on the next line.
    QCoreApplication::sendEvent(viewport, &event);
  }
  void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier, quint64 timeMs = 0) const {
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods, timeMs);
    // The release names the left button but holds none, since Qt gives the buttons as they are
    // after the event.
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods, timeMs);
  }
  // The left edge of the cell, halfway down its row. A click there puts the caret before that
  // character: from At(6) to At(23) the selection holds shown positions 6 to 22.
  QPoint At(int shown) const { return console->PointOfShown(shown); }
  /** The middle of the cell at a shown position. */
  QPoint Inside(int shown) const { return (At(shown) + At(shown + 1)) / 2; }
};

// Line 0 "alpha beta_2 gamma" (shown 0 to 18), line 1 "second line" (19 to 30), line 2 "> ".
const std::string kText = "alpha beta_2 gamma\r\nsecond line\r\n> ";

TEST_F(ConsoleViewTest, TheMouseAndTheCaretKeysSelectAndSendNothing) {
  BoardSends(kText, kText);
  struct Case {
    const char* name;
    std::function<void()> gesture;
    QString selected;
  };
  const std::vector<Case> cases = {
      {"DoubleClickAWord",
       [&] {
         // A real double click is a press, a release, a double-click event and a release, so all
         // four are sent. Position 8 is the "t" of "beta_2"; the underscore and the digit belong
         // to the word.
         Mouse(QEvent::MouseButtonPress, Inside(8), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 100);
         Mouse(QEvent::MouseButtonRelease, Inside(8), Qt::LeftButton, Qt::NoButton, Qt::NoModifier, 100);
         Mouse(QEvent::MouseButtonDblClick, Inside(8), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 200);
         Mouse(QEvent::MouseButtonRelease, Inside(8), Qt::LeftButton, Qt::NoButton, Qt::NoModifier, 200);
       },
       "beta_2"},
      {"TripleClickALine",
       [&] {
         Mouse(QEvent::MouseButtonDblClick, Inside(2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 1000);
         Mouse(QEvent::MouseButtonRelease, Inside(2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier, 1000);
         // A plain press 100 ms after the double click makes it a triple one, which takes the line
         // with its break.
         Click(Inside(2), Qt::NoModifier, 1100);
       },
       "alpha beta_2 gamma\n"},
      {"APressLongAfterADoubleClickIsAClick",
       [&] {
         Mouse(QEvent::MouseButtonDblClick, Inside(2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, 1000);
         Mouse(QEvent::MouseButtonRelease, Inside(2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier, 1000);
         // The same press 59 seconds later starts afresh and leaves nothing selected.
         Click(At(2), Qt::NoModifier, 60000);
       },
       ""},
      {"ShiftClickExtends",
       [&] {
         Click(At(6));
         Click(At(23), Qt::ShiftModifier);
       },
       "beta_2 gamma\nseco"},
      {"DragBackwards",
       [&] {
         Mouse(QEvent::MouseButtonPress, At(12), Qt::LeftButton, Qt::LeftButton);
         // A move has no button of its own; the held one makes it a drag. The anchor stays at 12
         // and the caret goes back to 6.
         Mouse(QEvent::MouseMove, At(6), Qt::NoButton, Qt::LeftButton);
         Mouse(QEvent::MouseButtonRelease, At(6), Qt::LeftButton, Qt::NoButton);
       },
       "beta_2"},
      {"ShiftRight",
       [&] {
         Click(At(0));
         for (int i = 0; i < 5; ++i) Press(console, Qt::Key_Right, Qt::ShiftModifier);
       },
       "alpha"},
      {"ShiftEnd",
       [&] {
         Click(At(6));
         Press(console, Qt::Key_End, Qt::ShiftModifier);
       },
       "beta_2 gamma"},
      {"ShiftDownAcrossALineBreak",
       [&] {
         Click(At(6));
         // Down keeps the column: 6 in the first line becomes 19 + 6 = 25, just behind "second".
         Press(console, Qt::Key_Down, Qt::ShiftModifier);
       },
       "beta_2 gamma\nsecond"},
      {"ShiftLeftOverALineBreak",
       [&] {
         Click(At(19));
         // The first step goes from 19 over the break to 18, the second over the "a" to 17; in the
         // model the break is two bytes, but one step crosses it.
         Press(console, Qt::Key_Left, Qt::ShiftModifier);
         Press(console, Qt::Key_Left, Qt::ShiftModifier);
       },
       "a\n"},
      {"CtrlShiftEnd",
       [&] {
         Click(At(19));
         Press(console, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
       },
       "second line\n> "},
      {"CtrlShiftHome",
       [&] {
         Click(At(25));
         Press(console, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
       },
       "alpha beta_2 gamma\nsecond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This drops the selection of the case before, so one that selects nothing cannot pass or fail
    // on what was left.
    console->Model().CaretToEnd();
    c.gesture();
    EXPECT_EQ(console->SelectedText(), c.selected);
    EXPECT_EQ(SentUntilNow(), "");
  }
  EXPECT_EQ(console->Model().Text(), kText);
}

TEST_F(ConsoleViewTest, NoStrayKeyChangesWhatCameAndCopyTakesWhatShows) {
  // The text holds a colour sequence and a line that a bare CR starts again, so "20%" overwrites
  // "10%" in the view while the model keeps both.
  const std::string text = "\x1b[31mred\x1b[0m text\r\n10%\r20%\r\n> ";
  BoardSends(text, text);
  struct Key {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
  };
  const Key keys[] = {
      {"Del", Qt::Key_Delete, Qt::NoModifier},           {"ShiftDel", Qt::Key_Delete, Qt::ShiftModifier},
      {"CtrlShiftC", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier},
      {"Left", Qt::Key_Left, Qt::NoModifier},            {"CtrlHome", Qt::Key_Home, Qt::ControlModifier},
      {"PageUp", Qt::Key_PageUp, Qt::NoModifier},        {"ShiftPageDown", Qt::Key_PageDown, Qt::ShiftModifier},
      {"Insert", Qt::Key_Insert, Qt::NoModifier},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    // Nothing is selected, and the caret stands inside the first escape sequence, where a deletion
    // would damage bytes that do not show.
    console->Model().SetSelection(3, 3);
    Press(console, k.key, k.mods);
    EXPECT_EQ(console->Model().Text(), text);
  }
  EXPECT_EQ(SentUntilNow(), "") << "none of them goes to the board";

  console->Model().SetSelection(0, console->Model().Length());
  Press(console, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "red text\n20%\n> ") << "no escape sequence, no overwritten text";
  // A new clipboard text tells the paste from the copy just made.
  QGuiApplication::clipboard()->setText("dir");
  Press(console, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(board.Receive(3), "dir") << "Ctrl+Shift+V pastes";
}

TEST_F(ConsoleViewTest, TheTerminalsStylesShowOnTheScreen) {
  // A red field with white text, then reversed text, then a control byte and UTF-8.
  const std::string text = "ok \x1b[41;37m ALERT \x1b[0m \x1b[7mrev\x1b[m \x01 h\xC3\xA9";
  BoardSends(text, text);
  // The control byte takes two cells, ^A at 15 and 16, and the two UTF-8 bytes take one. The field
  // with its blanks covers 3 to 9 and the reversed word 11 to 13.
  EXPECT_EQ(console->DisplayedText(), QString::fromUtf8("ok  ALERT  rev ^A h\u00e9"));
  const QImage image = console->viewport()->grab().toImage();
  const QPalette pal = console->palette();
  const auto pixel = [&](QPoint at) { return QColor(image.pixel(at.x(), at.y() - 4)); };
  // The left edge of a cell and its middle row, just below the text's top: background.
  const QColor red = pixel(At(3) + QPoint(1, 0));
  // Bounds are used instead of an exact value, so the palette's shade of red may vary.
  EXPECT_GT(red.red(), 150);
  EXPECT_LT(red.green(), 60);
  EXPECT_EQ(pixel(At(0) + QPoint(1, 0)), pal.color(QPalette::Base)) << "outside the field";
  EXPECT_EQ(pixel(At(11) + QPoint(1, 0)), pal.color(QPalette::Text)) << "reversed: the text's colour behind";
  bool dimmer = false;
  // The two cells of ^A are searched over 16 pixel rows around the middle. One pixel that is not
  // background and is more than 40 lighter than the text's colour is enough; this counts on dark
  // text on a light base.
  for (int x = At(15).x(); x < At(17).x(); ++x)
    for (int y = At(15).y() - 8; y < At(15).y() + 8; ++y) {
      const QColor c(image.pixel(x, y));
      dimmer = dimmer || (c != pal.color(QPalette::Base) && c.lightness() > pal.color(QPalette::Text).lightness() + 40);
    }
  EXPECT_TRUE(dimmer) << "^A is drawn dimmer than text";
}

TEST_F(ConsoleViewTest, AClearedScreenStartsAtTheTopOfTheView) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "old line " + std::to_string(i) + "\r\n";
  BoardSends(text, text);
  const std::string screen = "\x1b[2J\x1b[Hstatus 1\r\nstatus 2\r\n";
  BoardSends(screen, text + screen);
  // The point lies in the top row. Only two lines follow the clearing, yet the view is not filled
  // up with old lines above them.
  EXPECT_EQ(console->LineTextAt(QPoint(1, 1)), "status 1");
  EXPECT_TRUE(console->FollowsEnd());
  console->verticalScrollBar()->setValue(0);
  EXPECT_EQ(console->LineTextAt(QPoint(1, 1)), "old line 0") << "the old lines are in the history";
}

TEST_F(ConsoleViewTest, ACounterRepaintsOnlyItsOwnRow) {
  std::string text;
  for (int i = 0; i < 80; ++i) text += "line " + std::to_string(i) + "\r\n";
  // The last line has no break, so the CR sent below goes back to its start and rewrites it.
  text += "progress  0%";
  BoardSends(text, text);
  ASSERT_TRUE(console->FollowsEnd());
  const QPoint lastRow = console->PointOfShown(static_cast<int>(console->ShownLength()));
  // Paints still due from the 80 lines have to be over before the recorder starts, or they would
  // count as the counter's.
  PaintOutstanding(console->viewport(), lastRow);
  QRegion painted;
  PaintRecorder recorder(console->viewport(), &painted);
  BoardSends("\rprogress 10%", text + "\rprogress 10%");
  ASSERT_TRUE(WaitUntil([&] { return !painted.isEmpty(); })) << "the row was painted";
  // A second wait lets any late paint reach the recorder before the region is measured.
  PaintOutstanding(console->viewport(), lastRow);
  EXPECT_EQ(console->LineText(console->LineCount() - 1), "progress 10%");
  // The bounding box joins all that was painted, so two rows far apart would count with everything
  // between them, and a scrolled or fully repainted view would be much too high.
  EXPECT_LE(painted.boundingRect().height(), console->RowHeight())
      << "painted " << painted.boundingRect().height() << " pixels high";
}


/** The View menu's item whose text starts so. */
QAction* ViewItem(TMarlixWindow* window, const QString& start) {
  // Texts are compared with their & marks, so a caller has to write them where the menu does, as
  // in "Scroll&back". Without a match the result is null, which callers check before use.
  for (QAction* bar : window->menuBar()->actions()) {
    if (bar->text() != "Vie&w" || !bar->menu()) continue;
    for (QAction* item : bar->menu()->actions())
      if (item->text().startsWith(start)) return item;
  }
  return nullptr;
}

TEST_F(ConsoleViewTest, TheFindBarFindsWhatShowsAndGoesRoundAtTheEnds) {
  const std::string text = "Marlix> dir\r\n\x1b[32mmarlix\x1b[0m> run\r\nmarlixes\r\n";
  BoardSends(text, text);
  console->Model().SetSelection(0, 0);
  QTest::keyClick(console, Qt::Key_F, Qt::ControlModifier);
  TFindBar* bar = window->FindBar();
  ASSERT_TRUE(bar->isVisible());
  auto* what = bar->findChild<QLineEdit*>("FindWhat");
  EXPECT_TRUE(what->hasFocus());
  QTest::keyClicks(what, "marlix");
  EXPECT_EQ(console->SelectedText(), "Marlix") << "found as it is typed";
  EXPECT_EQ(console->Model().SelStart(), 0u);
  struct Step {
    const char* name;
    Qt::KeyboardModifiers mods;
    size_t selStart;
    const char* status;  // what the status line says last, if anything new
  };
  // Each step goes on from the match the one before selected, so the order counts. In bytes the
  // first line takes 13 and the colour sequence 5, which puts the second match at 18; the third
  // line starts at 35.
  const Step steps[] = {
      {"NextThroughAColour", Qt::NoModifier, 18, nullptr},
      {"NextInAWord", Qt::NoModifier, 35, nullptr},
      {"RoundFromTheTop", Qt::NoModifier, 0, "Passed the end, continued from the top"},
      {"RoundFromTheBottom", Qt::ShiftModifier, 35, "Passed the top, continued from the end"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Cleared before the key, so that a message from an earlier step is not taken for this one's.
    desktop.status.clear();
    QTest::keyClick(console, Qt::Key_F3, step.mods);
    EXPECT_EQ(console->Model().SelStart(), step.selStart);
    if (step.status) {
      ASSERT_FALSE(desktop.status.empty());
      EXPECT_EQ(desktop.status.back(), step.status);
    } else {
      EXPECT_TRUE(desktop.status.empty());
    }
  }
  bar->findChild<QCheckBox*>("FindWholeWord")->setChecked(true);
  bar->findChild<QCheckBox*>("FindMatchCase")->setChecked(true);
  QTest::keyClick(console, Qt::Key_F3);
  // Only this match passes both tests: the one at 0 has a capital M, and the one at 35 goes on
  // with "es".
  EXPECT_EQ(console->Model().SelStart(), 18u) << "the whole word, in its case";
  EXPECT_EQ(board.TakeAvailable(), "") << "finding sends nothing";

  // Every match shows marked, not only the one selected.
  console->Model().CaretToEnd();
  // The image is of use only when the view has caught up with the model.
  ASSERT_TRUE(WaitUntil([&] { return !console->ViewLags(); }));
  const QImage image = console->viewport()->grab().toImage();
  // Whether cells [from, from + 6) of a shown position hold a pixel of the marking's yellow.
  const auto marked = [&](int from) {
    // The points lie halfway down the row, so half a row is added above and below. The last column
    // and row are taken off because a QRect made from two corners includes both.
    const QRect cells(console->PointOfShown(from) - QPoint(0, console->RowHeight() / 2),
                      console->PointOfShown(from + 6) + QPoint(-1, console->RowHeight() / 2 - 1));
    for (int x = cells.left(); x <= cells.right(); ++x)
      for (int y = cells.top(); y <= cells.bottom(); ++y)
        if (const QColor c(image.pixel(x, y)); c.red() > 200 && c.green() > 180 && c.blue() < 160) return true;
    return false;
  };
  EXPECT_FALSE(marked(0)) << "\"Marlix\" is no match in its case";
  EXPECT_TRUE(marked(12)) << "the line's \"marlix\"";
  // These are shown positions, not bytes: "marlixes" starts at 24, so cells 26 to 31 hold
  // "rlixes", four of which a wrong marking of "marlix" would colour.
  EXPECT_FALSE(marked(26)) << "\"marlixes\" is no whole word";

  // Escape goes to the bar's field here; pressed on the console it would be sent to the board.
  QTest::keyClick(what, Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(console->hasFocus());
}

TEST_F(ConsoleViewTest, TheViewKeysChangeTheViewAndSendNothing) {
  const std::string text = "line \xC3\xA9\r\n> ";
  BoardSends(text, text);
  const int x = console->PointOfShown(0).x();
  const int row = console->RowHeight();
  QTest::keyClick(console, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(console->TimeStamps());
  // The stamps push the text to the right, so their width is how far the first character moved. It
  // is compared in cells, a cell being the distance between two neighbouring characters.
  const int stampWidth = console->PointOfShown(0).x() - x;
  EXPECT_EQ(stampWidth, 13 * (console->PointOfShown(1).x() - console->PointOfShown(0).x())) << "HH:MM:SS.mmm and a blank";
  QTest::keyClick(console, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_GT(console->RowHeight(), row);
  QTest::keyClick(console, Qt::Key_0, Qt::ControlModifier);
  // Going back to exactly the first height also makes the comparison after Ctrl+Minus one against
  // the normal size.
  EXPECT_EQ(console->RowHeight(), row);
  QTest::keyClick(console, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_LT(console->RowHeight(), row);
  QTest::keyClick(console, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(console->TimeStamps());
  QAction* latin1 = ViewItem(window, "&Latin-1");
  ASSERT_NE(latin1, nullptr);
  // The item switches over each time. As Latin-1 the bytes C3 and A9 are two letters; switched
  // back, they are one again, since only the decoding changed and not the bytes.
  latin1->trigger();
  EXPECT_EQ(console->LineText(0), QString::fromUtf8("line \u00c3\u00a9"));
  latin1->trigger();
  EXPECT_EQ(console->LineText(0), QString::fromUtf8("line \u00e9"));
  EXPECT_EQ(console->Model().Text(), text);
  EXPECT_EQ(SentUntilNow(), "") << "no view key goes to the board";
}

TEST(ConsoleTimeStamp, IsTheTimeOfDayToTheMillisecond) {
  EXPECT_EQ(TConsoleView::TimeStampText(0), "00:00:00.000");
  // The argument counts milliseconds from midnight: 12 * 60 + 34 is 754 minutes, with 56 seconds
  // 45296 seconds, and so 45296789.
  EXPECT_EQ(TConsoleView::TimeStampText(((12 * 60 + 34) * 60 + 56) * 1000 + 789), "12:34:56.789");
  // The last millisecond of a day, 86399999, where every field is at its highest.
  EXPECT_EQ(TConsoleView::TimeStampText(24 * 3600 * 1000 - 1), "23:59:59.999");
}

TEST_F(ConsoleViewTest, ScrollbackChangesTheLimitWhileRunning) {
  QAction* scrollback = ViewItem(window, "Scroll&back");
  ASSERT_NE(scrollback, nullptr);
  // The answer has to be set up before the item is triggered, because the dialog is modal and
  // trigger() does not return until it is closed.
  OnModal answer([](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->intValue(), static_cast<int>(TConsoleModel::kDefaultLimit));
    dialog->setIntValue(50000);
    dialog->accept();
  });
  scrollback->trigger();
  EXPECT_EQ(console->Model().TextLimit(), 50000u);
  // The step follows the limit and is a quarter of it: 50000 / 4 = 12500.
  EXPECT_EQ(console->Model().TrimStep(), 12500u);
}

struct StartViewCase : NamedCase {
  const char* ini;
  bool timeStamps;
  const char* shown;  // how "\xC3\xA9" shows
};

class StartViewTable : public GuiTest, public ::testing::WithParamInterface<StartViewCase> {};

TEST_P(StartViewTable, TheConfigurationChoosesTheViewsAtStart) {
  const StartViewCase& c = GetParam();
  TMarlixWindow* window = Start(PortIni("BadValue", c.ini));
  // The bytes go straight into the model, so no board has to send them.
  window->Console()->Model().Receive("\xC3\xA9");
  EXPECT_EQ(window->Console()->TimeStamps(), c.timeStamps);
  EXPECT_EQ(window->Console()->LineText(0), QString::fromUtf8(c.shown));
  QAction* stamps = ViewItem(window, "&Time stamps");
  ASSERT_NE(stamps, nullptr);
  EXPECT_EQ(stamps->isChecked(), c.timeStamps) << "the menu tells the view";
}

// Each case sets one key at most, and the empty one shows the defaults: no stamps, and the two
// bytes read as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Console, StartViewTable,
    ::testing::Values(StartViewCase{"Defaults", "", false, "\u00e9"},
                      StartViewCase{"TimeStamps", "ConsoleTimeStamps=1\n", true, "\u00e9"},
                      StartViewCase{"Latin1", "ConsoleCharset=Latin-1\n", false, "\u00c3\u00a9"}),
    CaseName());

}  // namespace
}  // namespace marlix::test
