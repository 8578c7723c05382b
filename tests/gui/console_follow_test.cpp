// The console as a terminal on a real pseudo-terminal: the board's output goes at the end while
// the user's caret and selection stay in old text, the view follows the end only while it is
// scrolled there, a typed character at the text limit shows, the view is updated at a display's
// rate and paints only what changed, and the ConsoleLimit key.

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <string>

#include "console_display.h"
#include "gui_support.h"
#include "named_case.h"
#include "qt_text.h"

namespace marlix::test {
namespace {

// Numbered monitor lines, each ended by CR LF, from first on.
std::string Lines(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "line " + std::to_string(i) + " of the board\r\n";
  return text;
}

class ConsoleFollowTest : public ConsoleWindowTest {
 protected:
  // The console of the board's first desktop, which trims at 8192 characters.
  std::string MoreIni() const override { return "ConsoleLimit=8191\n"; }
  /** The board sends the bytes, in pieces that one read takes whole; waits until the console
      holds the text it should. */
  void BoardSends(const std::string& bytes, const std::string& consoleAfter) {
    for (size_t at = 0; at < bytes.size(); at += TConsoleModel::kMaxReception) {
      const std::string piece = bytes.substr(at, TConsoleModel::kMaxReception);
      board.Send(piece);
      ASSERT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with(piece); }));
    }
    ASSERT_TRUE(WaitUntil([&] { return console->Model().Text() == consoleAfter; }))
        << "console holds " << console->Model().Length() << " bytes";
    ASSERT_TRUE(WaitUntil([&] { return !console->ViewLags(); })) << "the view catches up with the model";
  }
  /** The mouse as the user works it on the console's text, at a display position. */
  QPoint PointOf(int displayPos) const { return console->PointOfShown(displayPos); }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) const {
    QWidget* viewport = console->viewport();
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
  }
  void Drag(int fromDisplay, int toDisplay) const {
    Mouse(QEvent::MouseButtonPress, PointOf(fromDisplay), Qt::LeftButton);
    Mouse(QEvent::MouseMove, PointOf(toDisplay), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, PointOf(toDisplay), Qt::NoButton);
  }
  QString TopLine() const { return console->LineTextAt(QPoint(1, 1)); }
  bool AtEnd() const { return console->verticalScrollBar()->value() == console->verticalScrollBar()->maximum(); }

};

TEST_F(ConsoleFollowTest, TheBoardsOutputGoesAtTheEndWhileASelectionInOldTextStays) {
  const std::string first = "Marlix monitor\r\n> dir\r\nPROG1 PROG2\r\n> ";
  BoardSends(first, first);
  // The user drags over "monitor" in the first line, then clicks... and the board goes on.
  Drag(7, 14);
  ASSERT_EQ(console->SelectedText(), "monitor");
  ASSERT_EQ(console->Model().SelectedBytes(), "monitor");

  BoardSends("\r\nTIMEOUT\r\n> ", first + "\r\nTIMEOUT\r\n> ");
  EXPECT_EQ(console->DisplayedText(), "Marlix monitor\n> dir\nPROG1 PROG2\n> \nTIMEOUT\n> ")
      << "nothing landed in the old line";
  EXPECT_EQ(console->SelectedText(), "monitor") << "the selection is still shown";
  EXPECT_EQ(console->Model().SelectedBytes(), "monitor");
  Press(console, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "monitor") << "and can be copied while the board talks";

  // A click into old text, then the board's output: the caret stays in that line.
  Mouse(QEvent::MouseButtonPress, PointOf(3), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, PointOf(3), Qt::NoButton);
  BoardSends("OK", first + "\r\nTIMEOUT\r\n> OK");
  EXPECT_EQ(console->Model().Caret(), 3u);
  EXPECT_EQ(console->ShownCaret(), 3);

  // Typing goes to the end, and the caret with it.
  Type(console, 'r');
  EXPECT_EQ(board.Receive(1), "r");
  EXPECT_EQ(console->Model().Text(), first + "\r\nTIMEOUT\r\n> OKr");
  EXPECT_EQ(console->Model().Caret(), console->Model().Length());
}

TEST_F(ConsoleFollowTest, TheViewFollowsTheEndOnlyWhileScrolledThere) {
  std::string text = Lines(1, 100);
  BoardSends(text, text);
  ASSERT_GT(console->verticalScrollBar()->maximum(), 0) << "more lines than the view shows";
  EXPECT_TRUE(AtEnd()) << "at the end, the view follows";
  EXPECT_TRUE(console->MoreBelow()->isHidden());

  // Scrolled up to read (the caret stays at the end): new lines leave the view where it is.
  Press(console, Qt::Key_PageUp);
  Press(console, Qt::Key_PageUp);
  ASSERT_FALSE(AtEnd());
  const int value = console->verticalScrollBar()->value();
  const QString top = TopLine();
  text += Lines(101, 20);
  BoardSends(Lines(101, 20), text);
  EXPECT_EQ(console->verticalScrollBar()->value(), value);
  EXPECT_EQ(TopLine(), top);
  EXPECT_FALSE(console->MoreBelow()->isHidden()) << "it shows that more has arrived";

  // End returns to the end, and the view follows again.
  Press(console, Qt::Key_End);
  EXPECT_TRUE(AtEnd());
  EXPECT_TRUE(console->MoreBelow()->isHidden());
  EXPECT_EQ(console->Model().Caret(), console->Model().Length());
  text += Lines(121, 20);
  BoardSends(Lines(121, 20), text);
  EXPECT_TRUE(AtEnd());
  EXPECT_EQ(console->LineText(console->LineCount() - 2), "line 140 of the board");

  // Scrolled up by the scroll bar itself, then a typed character returns to the end.
  console->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  text += Lines(141, 5);
  BoardSends(Lines(141, 5), text);
  ASSERT_FALSE(AtEnd());
  Type(console, 'x');
  EXPECT_TRUE(AtEnd());
  EXPECT_EQ(board.Receive(1), "x");
}

TEST_F(ConsoleFollowTest, ScrolledUpTheViewKeepsItsLinesAcrossATrim) {
  // 300 lines of 22 or 23 bytes, most of the console; the view is scrolled to line 150.
  std::string text = Lines(1, 300);
  ASSERT_LT(text.size(), TConsoleModel::kTextLength);
  BoardSends(text, text);
  console->verticalScrollBar()->setValue(149);  // the slider dragged there
  ASSERT_EQ(TopLine(), "line 150 of the board");
  // Enough for one trim of 2048 bytes, which takes lines 1 to about 90 away.
  const std::string more = Lines(301, 80);
  BoardSends(more, (text + more).substr(TConsoleModel::kTrimStep));
  EXPECT_EQ(TopLine(), "line 150 of the board") << "the same line stays at the top";
  EXPECT_FALSE(AtEnd());
}

TEST_F(ConsoleFollowTest, ATypedCharacterAtTheTextLimitIsShownAndSent) {
  const std::string full = Lines(1, 400).substr(0, TConsoleModel::kTextLimit);
  BoardSends(full, full);
  Type(console, 'z');
  EXPECT_EQ(console->Model().Length(), TConsoleModel::kTextLimit - TConsoleModel::kTrimStep + 1);
  EXPECT_EQ(console->Model().Text().back(), 'z');
  EXPECT_TRUE(console->DisplayedText().endsWith('z')) << "shown";
  EXPECT_EQ(board.Receive(1), "z") << "and sent";
}

struct ConfiguredLimitCase : NamedCase {
  const char* line;  // the ConsoleLimit line of the configuration, if any
  size_t limit;
  const char* message;  // the message box's text, if one
};

class ConfiguredLimitTest : public GuiTest, public ::testing::WithParamInterface<ConfiguredLimitCase> {};

TEST_P(ConfiguredLimitTest, TheConsoleTakesItsLimitFromTheConfiguration) {
  const ConfiguredLimitCase& c = GetParam();
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  TMarlixWindow* window = Start(PortIni(board.SlavePath(), c.line));
  ASSERT_NE(window->Console(), nullptr);
  EXPECT_EQ(window->Console()->Model().TextLimit(), c.limit);
  EXPECT_EQ(window->Console()->Model().TrimStep(), (c.limit + 3) / 4);
  if (*c.message == '\0') {
    EXPECT_TRUE(desktop.messages.empty());
  } else {
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, c.message);
    EXPECT_EQ(desktop.messages[0].caption, "Configuration");
  }
  // A console of a larger limit keeps what the default would have trimmed.
  const std::string text = Lines(1, 600);
  const std::string& kept = window->Console()->Model().Text();
  for (size_t at = 0; at < text.size(); at += TConsoleModel::kMaxReception) {
    const std::string piece = text.substr(at, TConsoleModel::kMaxReception);
    board.Send(piece);
    ASSERT_TRUE(WaitUntil([&] { return kept.ends_with(piece); }));
  }
  EXPECT_EQ(kept.size() == text.size(), text.size() <= c.limit + 1) << kept.size() << " bytes kept";
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConfiguredLimitTest,
    ::testing::Values(
        ConfiguredLimitCase{"WithoutTheKey", "", 1000000, ""},
        ConfiguredLimitCase{"TheFirstDesktops", "ConsoleLimit=8191\n", 8191, ""},
        ConfiguredLimitCase{"Larger", "ConsoleLimit=100000\n", 100000, ""},
        ConfiguredLimitCase{"TooLarge", "ConsoleLimit=99999999\n", 16777216,
                            "ConsoleLimit=99999999 is more than the console can hold: it keeps 16777216 characters"},
        ConfiguredLimitCase{"NotANumber", "ConsoleLimit=big\n", 1000000,
                            "ConsoleLimit=big is not a number of characters: the console keeps 1000000 characters"}),
    CaseName());

// Pieces that come faster than frames are shown a frame at a time, every byte in order; a piece
// after a quiet line shows at once. The frames are paced by a clock that the test moves: four
// pieces come in each frame, and each frame that is over brings the view up to date once. A line
// that streams on its own gets ten frames a second; within kAtHandMs of a key, twenty.
TEST_F(ConsoleFollowTest, TheViewIsUpdatedAtTheDisplaysRateNotTheReadsRate) {
  qint64 nowMs = 1000000;
  console->SetFrameClock([&] { return nowMs; });
  constexpr size_t kPiecesPerFrame = 4;
  const std::string all = Lines(0, 60);
  const int updatesBefore = console->ViewUpdates();
  size_t pieces = 0;
  for (size_t at = 0; at < all.size(); at += 16, ++pieces) {
    if (pieces > 0 && pieces % kPiecesPerFrame == 0) nowMs += TConsoleEdit::kStreamFrameMs;
    const std::string piece = all.substr(at, 16);
    board.Send(piece);
    ASSERT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with(piece); }));
    EXPECT_EQ(console->ViewUpdates() - updatesBefore, static_cast<int>(pieces / kPiecesPerFrame + 1))
        << "after piece " << pieces;
  }
  EXPECT_TRUE(console->ViewLags()) << "the last frame's pieces wait for its end";
  nowMs += TConsoleEdit::kStreamFrameMs;
  ASSERT_TRUE(WaitUntil([&] { return !console->ViewLags(); }));
  const size_t frames = (pieces + kPiecesPerFrame - 1) / kPiecesPerFrame;
  EXPECT_EQ(console->ViewUpdates() - updatesBefore, static_cast<int>(frames + 1)) << pieces << " reads";
  EXPECT_EQ(console->DisplayedText(), FromLatin1(PlainText(all)));

  nowMs += 2 * TConsoleEdit::kStreamFrameMs;
  board.Send("after a pause\r\n");
  ASSERT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with("after a pause\r\n"); }));
  EXPECT_FALSE(console->ViewLags()) << "the first piece after a quiet line waits for no frame";
  EXPECT_TRUE(console->DisplayedText().endsWith(QStringLiteral("after a pause\n")));

  // Ten frames a second: a piece 99 ms after the last update waits, and shows at 100 ms.
  EXPECT_EQ(console->FrameMs(), TConsoleEdit::kStreamFrameMs);
  const int updatesAtPause = console->ViewUpdates();
  nowMs += 99;
  board.Send("within the frame\r\n");
  ASSERT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with("within the frame\r\n"); }));
  EXPECT_TRUE(console->ViewLags()) << "99 ms is still inside the frame";
  EXPECT_EQ(console->ViewUpdates(), updatesAtPause);
  nowMs += 1;
  ASSERT_TRUE(WaitUntil([&] { return !console->ViewLags(); })) << "the frame is over at 100 ms";
  EXPECT_EQ(console->ViewUpdates(), updatesAtPause + 1);
  EXPECT_TRUE(console->DisplayedText().endsWith(QStringLiteral("within the frame\n")));

  // A key: twenty frames a second from then on, a piece 49 ms after an update waits and shows at
  // 50 ms; the board's echo of the key is the first byte it sends.
  Type(console, 'q');
  EXPECT_EQ(console->FrameMs(), TConsoleEdit::kFrameMs);
  nowMs += 200;
  board.Send("qanswer\r\n");
  ASSERT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with("qanswer\r\n"); }));
  EXPECT_FALSE(console->ViewLags()) << "the answer after a quiet line shows at once";
  const int updatesAtKey = console->ViewUpdates();
  nowMs += 49;
  board.Send("more\r\n");
  ASSERT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with("more\r\n"); }));
  EXPECT_TRUE(console->ViewLags()) << "49 ms is still inside the shorter frame";
  nowMs += 1;
  ASSERT_TRUE(WaitUntil([&] { return !console->ViewLags(); })) << "the shorter frame is over at 50 ms";
  EXPECT_EQ(console->ViewUpdates(), updatesAtKey + 1);
  // Long enough without a hand on it, the console streams at ten frames a second again.
  nowMs += TConsoleEdit::kAtHandMs;
  EXPECT_EQ(console->FrameMs(), TConsoleEdit::kStreamFrameMs);
}

// Lines added at the end of a full view scroll the picture and paint what came into sight,
// never the whole viewport.
TEST_F(ConsoleFollowTest, LinesAddedPaintOnlyWhatChanged) {
  BoardSends(Lines(0, 80), Lines(0, 80));
  ASSERT_TRUE(AtEnd());
  QRegion painted;
  PaintRecorder recorder(console->viewport(), &painted);
  PaintOutstanding(console->viewport(), console->PointOfShown(static_cast<int>(console->ShownLength())));
  painted = QRegion();
  // Three lines in one reception, as a frame takes several.
  BoardSends(Lines(80, 3), Lines(0, 83));
  ASSERT_TRUE(AtEnd());
  // The view paints on the event loop's next turns: wait until it has shown the reception and
  // every repaint asked for until now is done.
  ASSERT_TRUE(WaitUntil([&] { return !console->ViewLags(); }));
  PaintOutstanding(console->viewport(), console->PointOfShown(static_cast<int>(console->ShownLength())));
  ASSERT_FALSE(painted.isEmpty()) << "the new line was painted";
  EXPECT_LT(painted.boundingRect().height(), console->viewport()->height() / 3)
      << "painted " << painted.boundingRect().height() << " of " << console->viewport()->height() << " rows";
}

}  // namespace
}  // namespace marlix::test
