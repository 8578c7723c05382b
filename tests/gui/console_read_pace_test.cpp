// The console reads the line at most once a frame: after a read that brought bytes, what comes
// waits in the line's buffer until the pause is over (a frame, or less where the line would fill
// half of a tty's buffer sooner) and is then taken by one read; a typed character ends the
// pause, and what came before it is read before it shows; a read that fills the receive
// buffer pauses nothing. The pauses are measured on a clock the test moves.

#include <QObject>
#include <string>

#include "board_link.h"
#include "comm.h"
#include "gui_support.h"
#include "named_case.h"

namespace marlix::test {
namespace {

class ReadPaceTest : public GuiTest {
 protected:
  /** Starts the program on the board's line at the baud rate, its pauses on the test's clock. */
  void Open(uint32_t baud) {
    ASSERT_TRUE(board.Ok());
    window = Start("CommPort=" + board.SlavePath() + "\nBaudRate=" + std::to_string(baud) +
                   "\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
    ASSERT_GE(window->Line().Id(), 0);
    console = window->Console();
    window->LineWatch().SetClock([this] { return nowMs; });
    QObject::connect(&window->LineWatch(), &TLineWatch::Readable, window, [this] { ++reads; });
  }
  /** The board sends the bytes and the console takes them (the watch then pauses). */
  void BoardSendsAndConsoleShows(const std::string& bytes, const std::string& consoleAfter) {
    board.Send(bytes);
    ASSERT_TRUE(WaitUntil([&] { return console->Model().Text() == consoleAfter; }))
        << "console holds \"" << console->Model().Text() << "\"";
  }
  /** Waits until count bytes wait unread at the line. */
  [[nodiscard]] bool Waiting(uint32_t count) {
    TCommStatus status;
    return WaitUntil([&] {
      window->Line().TakeErrors(&status);
      return status.InQueue == count;
    });
  }
  /** Waits until the watch has looked at its clock again, as its timer makes it do. */
  [[nodiscard]] bool PauseLookedAt() {
    const int checks = window->LineWatch().PauseChecks();
    return WaitUntil([&] { return window->LineWatch().PauseChecks() > checks; });
  }

  PtyMaster board;
  TMarlixWindow* window = nullptr;
  TConsoleEdit* console = nullptr;
  qint64 nowMs = 1000000;
  int reads = 0;
};

struct PaceCase : NamedCase {
  uint32_t baud;
  int pauseMs;  // a frame, or the time the line takes to fill half of a 4096-byte buffer
};

class ReadPaceTable : public ReadPaceTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(ReadPaceTable, PiecesThatComeDuringAPauseAreTakenByOneReadWhenItIsOver) {
  const PaceCase& c = GetParam();
  Open(c.baud);
  if (HasFatalFailure()) return;
  BoardSendsAndConsoleShows("ready\r\n", "ready\r\n");
  ASSERT_TRUE(window->LineWatch().Pausing()) << "a read that brought bytes pauses the watch";
  EXPECT_TRUE(window->LineWatch().Armed()) << "a pausing watch still watches the line";
  const int readsBefore = reads;

  std::string pieces;
  for (int i = 0; i < 8; ++i) {
    const std::string piece = "piece " + std::to_string(i) + "\r\n";
    board.Send(piece);
    pieces += piece;
  }
  ASSERT_TRUE(Waiting(static_cast<uint32_t>(pieces.size()))) << "the pieces wait at the line";
  nowMs += c.pauseMs - 1;
  ASSERT_TRUE(PauseLookedAt());
  EXPECT_TRUE(window->LineWatch().Pausing()) << "a millisecond before the pause's end";
  EXPECT_EQ(reads, readsBefore);
  EXPECT_EQ(console->Model().Text(), "ready\r\n");

  nowMs += 1;
  ASSERT_TRUE(WaitUntil([&] { return console->Model().Text() == "ready\r\n" + pieces; }))
      << "console holds \"" << console->Model().Text() << "\"";
  EXPECT_EQ(reads, readsBefore + 1) << "one read took every piece";
  EXPECT_TRUE(window->LineWatch().Pausing()) << "and paused the watch again";
  ASSERT_TRUE(WaitUntil([&] { return !console->ViewLags(); }));
  EXPECT_TRUE(console->DisplayedText().endsWith(QStringLiteral("piece 7\n")));
}

INSTANTIATE_TEST_SUITE_P(Console, ReadPaceTable,
                         ::testing::Values(PaceCase{"At115200AFrame", 115200, TConsoleEdit::kStreamFrameMs},
                                           PaceCase{"At921600HalfATtyBuffer", 921600, 22}),
                         CaseName());

// More than one read takes has come by the pause's end: the line is faster than a frame's read,
// and what is left is read at once, on the same clock.
TEST_F(ReadPaceTest, AReadThatFillsTheBufferIsFollowedAtOnceByTheNext) {
  Open(115200);
  if (HasFatalFailure()) return;
  BoardSendsAndConsoleShows("ready\r\n", "ready\r\n");
  ASSERT_TRUE(window->LineWatch().Pausing());
  const std::string burst = std::string(kRxReadMax, 'a') + std::string(50, 'b');  // within a tty's buffer
  board.Send(burst);
  ASSERT_TRUE(Waiting(static_cast<uint32_t>(burst.size())));
  const int readsBefore = reads;
  nowMs += TConsoleEdit::kStreamFrameMs;
  ASSERT_TRUE(WaitUntil([&] { return console->Model().Text() == "ready\r\n" + burst; }));
  EXPECT_EQ(reads, readsBefore + 2) << "a full read, then the rest";
  EXPECT_FALSE(window->LineWatch().Pausing()) << "the rest of a full read is no line at its pace either";
  // A pause after the full read, a piece that fills no read: the line is at its pace again.
  nowMs += TConsoleEdit::kStreamFrameMs;
  BoardSendsAndConsoleShows("c", "ready\r\n" + burst + "c");
  EXPECT_TRUE(window->LineWatch().Pausing());
}

// The board echoes every character typed: what it sent before the key is read before the
// character shows, so that the echo and not the board's text is dropped, and the echo is read
// as it comes, though the pause is not over by the clock.
TEST_F(ReadPaceTest, ATypedCharacterEndsThePauseAndItsEchoIsToldFromWhatCameBefore) {
  Open(115200);
  if (HasFatalFailure()) return;
  BoardSendsAndConsoleShows("ready\r\n", "ready\r\n");
  ASSERT_TRUE(window->LineWatch().Pausing());
  board.Send("> ");
  ASSERT_TRUE(Waiting(2));

  Type(console, 'x');
  EXPECT_EQ(console->Model().Text(), "ready\r\n> x") << "the prompt came before the key";
  EXPECT_EQ(board.Receive(1), "x");
  EXPECT_FALSE(window->LineWatch().Pausing()) << "the key ended the pause";
  BoardSendsAndConsoleShows("x ok\r\n", "ready\r\n> x ok\r\n");
  EXPECT_EQ(console->Model().EchoPending(), 0);
  // With a hand on the console its frames are the shorter ones, and so are the reads' pauses.
  EXPECT_EQ(console->FrameMs(), TConsoleEdit::kFrameMs);
  EXPECT_EQ(window->LineWatch().PauseMs(), TConsoleEdit::kFrameMs);
}

}  // namespace
}  // namespace marlix::test
