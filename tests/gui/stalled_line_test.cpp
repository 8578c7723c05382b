// The program on a line that stops taking bytes, played by a pseudo-terminal whose board end
// holds the output off with XOFF: the window keeps answering while the console and an
// instrument write, what was written goes out in order once the line moves, the status line
// tells the stall and a full queue, and a download still waits and stops with its message. And
// a board that sends a long run of NUL bytes, read as they come. The line stays held until the
// test lets it go: a window that waited on it would not come back, or would drop what it could
// not send. Deadlines only keep a broken build from hanging; how fast the window answers is
// for the benchmarks.

#include <poll.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <string>

#include "comm.h"
#include "controls_menu.h"
#include "gui_support.h"
#include "modal_watch.h"
#include "scope_dialog.h"
#include "send_watch.h"

namespace marlix::test {
namespace {

/** True while the program's end of the line has room to write. */
bool LineHasRoom(const TBoardLine& line) {
  pollfd p{line.ReadyFd(), POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

/** The program's outgoing queue: what waits, what the line has taken since it was opened. */
TCommOutState Out(const TBoardLine& line) {
  TCommOutState state;
  EXPECT_TRUE(line.OutState(state));
  return state;
}

class StalledLineTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(board.Ok());
    dir.Write("end.obj", ":00000001FF\n");
    window = Start(PortIni(board.SlavePath(), "App1TITLE=End\nApp1FILE=end.obj\n"));
    ASSERT_GE(window->Line().Id(), 0);
    board.UseFlowControl();
  }
  void Hold() {
    board.HoldOff();
    ASSERT_TRUE(WaitUntil([this] { return !LineHasRoom(window->Line()); })) << "the line was not held";
  }
  bool StatusIs(const std::string& text) const { return !desktop.status.empty() && desktop.status.back() == text; }

  PtyMaster board;
  TMarlixWindow* window = nullptr;
};

TEST_F(StalledLineTest, TheWindowAnswersWhileTheLineTakesNothingAndEverythingGoesOutInOrderLater) {
  board.Send("Marlix> ");
  std::string commandLine;
  uint64_t takenBeforeHold = 0;
  bool ran = false;
  OnModal watch([&](QWidget* modal) {
    auto* scope = qobject_cast<TScopeDialog*>(modal);
    ASSERT_NE(scope, nullptr);
    ran = true;
    ASSERT_EQ(board.Receive(3), "RP1");
    // Start on a moving line: the command goes out at once, as it always did.
    Click(scope, 102);
    commandLine = board.Receive(21);
    ASSERT_EQ(commandLine.size(), 21u);
    EXPECT_FALSE(window->SendWatch().Draining());

    Hold();
    takenBeforeHold = Out(window->Line()).Taken;
    Click(scope, 102);
    EXPECT_TRUE(window->SendWatch().Draining()) << "what the line did not take waits";
    EXPECT_GE(Out(window->Line()).Waiting, commandLine.size());
    EXPECT_TRUE(window->SendWatch().StallCounting()) << "a stall is counted from the first byte that waits";
    EXPECT_FALSE(StatusIs(TSendWatch::kNotTakingText)) << "said only once bytes have waited a while";
    Spin(100);
    Click(scope, 101);  // Exit: "R"
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  ASSERT_TRUE(ran);
  EXPECT_EQ(window->OpenInstrument(), nullptr) << "Exit ended the oscilloscope";
  for (const char c : std::string("ver")) Type(window->Console(), c);
  Press(window->Console(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(window->Console()->Model().Text(), "ver\r") << "typing is shown at once";
  EXPECT_EQ(Out(window->Line()).Taken, takenBeforeHold) << "the held line took nothing";
  EXPECT_EQ(board.TakeAvailable(), "");

  ASSERT_TRUE(WaitUntil([&] { return StatusIs(TSendWatch::kNotTakingText); }));
  EXPECT_FALSE(window->SendWatch().StallCounting());
  EXPECT_TRUE(desktop.messages.empty()) << "the window did not give up on the line";
  EXPECT_EQ(Out(window->Line()).Taken, takenBeforeHold);
  EXPECT_EQ(Out(window->Line()).Refused, 0u) << "nothing was dropped";

  board.Resume();
  EXPECT_EQ(board.Receive(21 + 1 + 4), commandLine + "R" + "ver\r") << "in the order written";
  EXPECT_TRUE(WaitUntil([&] { return StatusIs(""); })) << "the stall is no longer said";
  EXPECT_FALSE(window->SendWatch().Draining());
  EXPECT_FALSE(window->SendWatch().StallCounting());
  Type(window->Console(), 'x');
  EXPECT_EQ(board.Receive(1), "x") << "a moving line takes typing at once";
}

TEST_F(StalledLineTest, AFullQueueSaysSoAndKeepsWhatItHeld) {
  Hold();
  // As much as the queue holds, written at once as an instrument would.
  const std::string held(kCommOutQueueMax, 'q');
  ASSERT_EQ(window->Line().Write(held), static_cast<int>(held.size()));
  Type(window->Console(), 'z');
  EXPECT_TRUE(WaitUntil([&] { return StatusIs(TSendWatch::FullText(kCommOutQueueMax)); })) << desktop.status.back();
  EXPECT_EQ(TSendWatch::FullText(65536), "The line is not taking bytes: 65536 bytes waiting, more is dropped until it moves");
  EXPECT_EQ(window->Console()->Model().EchoPending(), 0) << "no echo comes for what was not sent";
  EXPECT_EQ(window->Console()->Model().Text(), "z") << "shown, though not sent";

  board.Resume();
  std::string got = board.Receive(held.size());
  EXPECT_EQ(got.size(), held.size());
  EXPECT_TRUE(got == held) << "every byte held, and not the one refused";
  EXPECT_TRUE(WaitUntil([&] { return StatusIs(""); }));
  Type(window->Console(), 'y');
  EXPECT_EQ(board.Receive(1), "y");
}

TEST_F(StalledLineTest, ALineLostWhileBytesWaitDropsThemAndSaysTheLineIsLost) {
  Hold();
  Type(window->Console(), 'a');
  EXPECT_TRUE(WaitUntil([&] { return window->SendWatch().Draining(); }));
  EXPECT_TRUE(window->SendWatch().StallCounting());
  board.Close();
  ASSERT_TRUE(WaitUntil([&] {
    return !desktop.status.empty() && desktop.status.back().rfind("Connection lost: ", 0) == 0;
  })) << desktop.status.back();
  EXPECT_LT(window->Line().Id(), 0);
  EXPECT_FALSE(window->SendWatch().Draining());
  // With no stall counted, nothing is left to say the line is not taking bytes later.
  EXPECT_FALSE(window->SendWatch().StallCounting()) << "a lost line is said as lost, not as stalled";
  EXPECT_FALSE(StatusIs(TSendWatch::kNotTakingText));
}

TEST_F(StalledLineTest, ADownloadStillWaitsForTheLineAndStopsWithItsMessage) {
  Hold();
  ASSERT_TRUE(window->Dispatch(kCmApplicationBase + 1));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text,
            "The line stopped taking bytes: " + board.SlavePath() + " (a write to the board failed).\n\rThe download has stopped.");
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_GE(window->Line().Id(), 0) << "the line is still open";
  board.Resume();
  // Typed after the line moves again, a key is the first thing the board gets: the stopped
  // download left nothing behind to send.
  Type(window->Console(), 'k');
  EXPECT_EQ(board.Receive(1), "k") << "what the stopped download did not send stays unsent";
}

TEST(NulStream, FourHundredThousandNulBytesThenTextAreReadAtTheLinesRate) {
  // At 921600 baud a byte takes 10 bits: 92160 bytes a second, fed at that pace.
  constexpr double kBytesPerSecond = 92160.0;
  RecordingDesktop desktop;
  ScratchDir dir;
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  dir.Write("MRLXDEV.INI", "CommPort=" + board.SlavePath() + "\nBaudRate=921600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  App().InitMainWindow();
  TMarlixWindow* window = App().MainWindow();
  ASSERT_GE(window->Line().Id(), 0) << desktop.status.back();

  const std::string stream = std::string(400000, '\0') + "HELLO";
  size_t sent = 0;
  QElapsedTimer clock;
  clock.start();
  QTimer pace;
  QObject::connect(&pace, &QTimer::timeout, [&] {
    const auto due = std::min(stream.size(), static_cast<size_t>(clock.elapsed() * kBytesPerSecond / 1000.0));
    if (due > sent) sent += board.Offer(std::string_view(stream).substr(sent, due - sent));
  });
  pace.start(5);
  const TConsoleModel& console = window->Console()->Model();
  ASSERT_TRUE(WaitUntil([&] { return console.Text().find("HELLO") != std::string::npos; }));
  EXPECT_EQ(sent, stream.size());
  EXPECT_EQ(console.Text(), "HELLO");
  EXPECT_TRUE(window->LineWatch().Armed()) << "a busy line is no idle or hung-up one";
  for (const std::string& text : desktop.status) EXPECT_EQ(text.find("hung up"), std::string::npos) << text;
  window->CloseWindow();
}

}  // namespace
}  // namespace marlix::test
