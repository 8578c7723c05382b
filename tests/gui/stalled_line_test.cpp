// The program on a line that stops taking bytes, played by a pseudo-terminal whose board end
// holds the output off with XOFF: the window keeps answering while the console and an
// instrument write, what was written goes out in order once the line moves, the status line
// tells the stall and a full queue, and a download still waits and stops with its message. And
// a board that sends a long run of NUL bytes, read at the line's rate. Deadlines only keep a broken build from hanging; the 100 ms answer and the
// second of the stall are what is asserted.

#include <poll.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "comm.h"
#include "controls_menu.h"
#include "gui_support.h"
#include "modal_watch.h"
#include "scope_dialog.h"
#include "send_watch.h"

namespace marlix::test {
namespace {

// The window answers within 100 ms however the line stands. A build with AddressSanitizer runs
// every event slower for its own checks, so it is given more; a window that waited on the line
// would stall for the write's whole 3 s either way.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kAnswerMs = 250;
#else
constexpr long kAnswerMs = 100;
#endif

using Clock = std::chrono::steady_clock;

/** The longest time the event loop went without running a 10 ms timer while this lived. */
class AnswerWatch {
 public:
  AnswerWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.start(10);
  }
  /** The longest gap so far, in milliseconds, counting the one still open. */
  long LongestMs() const {
    const auto open = Clock::now() - last_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(longest_, open)).count();
  }

 private:
  QTimer timer_;
  Clock::time_point last_ = Clock::now();
  Clock::duration longest_{};
};

/** True while the program's end of the line has room to write. */
bool LineHasRoom() {
  pollfd p{CommReadyFd(CommId), POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class StalledLineTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(board.Ok());
    dir.Write("end.obj", ":00000001FF\n");
    window = Start(PortIni(board.SlavePath(), "App1TITLE=End\nApp1FILE=end.obj\n"));
    ASSERT_GE(CommId, 0);
    board.UseFlowControl();
  }
  void Hold() {
    board.HoldOff();
    ASSERT_TRUE(WaitUntil([] { return !LineHasRoom(); })) << "the line was not held";
  }
  bool StatusIs(const std::string& text) const { return !desktop.status.empty() && desktop.status.back() == text; }

  PtyMaster board;
  TMarlixWindow* window = nullptr;
};

TEST_F(StalledLineTest, TheWindowAnswersWhileTheLineTakesNothingAndEverythingGoesOutInOrderLater) {
  board.Send("Marlix> ");
  std::string commandLine;
  Clock::time_point stallStart;
  // From the stall on; the handshake before it waits its ticks as it always has.
  std::optional<AnswerWatch> answers;
  OnModal watch([&](QWidget* modal) {
    auto* scope = qobject_cast<TScopeDialog*>(modal);
    ASSERT_NE(scope, nullptr);
    ASSERT_EQ(board.Receive(3), "RP1");
    // Start on a moving line: the command goes out at once, as it always did.
    Click(scope, 102);
    commandLine = board.Receive(21);
    ASSERT_EQ(commandLine.size(), 21u);
    EXPECT_FALSE(window->SendWatch().Draining());

    Hold();
    answers.emplace();
    stallStart = Clock::now();
    Click(scope, 102);
    EXPECT_TRUE(window->SendWatch().Draining()) << "what the line did not take waits";
    Spin(100);
    Click(scope, 101);  // Exit: "R"
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  ASSERT_TRUE(answers.has_value());
  EXPECT_EQ(window->OpenInstrument, nullptr) << "Exit ended the oscilloscope";
  for (const char c : std::string("ver")) Type(window->Console(), c);
  Press(window->Console(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(window->Console()->Model().Text(), "ver\r") << "typing is shown at once";
  Spin(300);
  EXPECT_EQ(board.TakeAvailable(), "") << "the held line took nothing";
  EXPECT_FALSE(StatusIs(TSendWatch::kNotTakingText)) << "said only after a second";

  ASSERT_TRUE(WaitUntil([&] { return StatusIs(TSendWatch::kNotTakingText); }));
  EXPECT_GE(MsSince(stallStart), 900) << "said after a second without a byte taken";
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_LT(answers->LongestMs(), kAnswerMs) << "the window waited on the line";

  board.Resume();
  EXPECT_EQ(board.Receive(21 + 1 + 4), commandLine + "R" + "ver\r") << "in the order written";
  EXPECT_TRUE(WaitUntil([&] { return StatusIs(""); })) << "the stall is no longer said";
  EXPECT_FALSE(window->SendWatch().Draining());
  Type(window->Console(), 'x');
  EXPECT_EQ(board.Receive(1), "x") << "a moving line takes typing at once";
  EXPECT_LT(answers->LongestMs(), kAnswerMs);
}

TEST_F(StalledLineTest, AFullQueueSaysSoAndKeepsWhatItHeld) {
  Hold();
  // As much as the queue holds, written at once as an instrument would.
  const std::string held(kCommOutQueueMax, 'q');
  ASSERT_EQ(WriteComm(CommId, held), static_cast<int>(held.size()));
  Type(window->Console(), 'z');
  Spin(50);
  EXPECT_TRUE(StatusIs(TSendWatch::FullText(kCommOutQueueMax))) << desktop.status.back();
  EXPECT_EQ(TSendWatch::FullText(65536), "The line is not taking bytes: 65536 bytes waiting, more is dropped until it moves");
  EXPECT_EQ(EchoPending, 0) << "no echo comes for what was not sent";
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
  Spin(50);
  EXPECT_TRUE(window->SendWatch().Draining());
  board.Close();
  ASSERT_TRUE(WaitUntil([&] {
    return !desktop.status.empty() && desktop.status.back().rfind("Connection lost: ", 0) == 0;
  })) << desktop.status.back();
  EXPECT_LT(CommId, 0);
  EXPECT_FALSE(window->SendWatch().Draining());
  Spin(1200);
  EXPECT_FALSE(StatusIs(TSendWatch::kNotTakingText)) << "a lost line is said as lost, not as stalled";
}

TEST_F(StalledLineTest, ADownloadStillWaitsForTheLineAndStopsWithItsMessage) {
  Hold();
  const auto start = Clock::now();
  ASSERT_TRUE(window->Dispatch(kCmApplicationBase + 1));
  EXPECT_GE(MsSince(start), kWriteStallMs - 100);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text,
            "The line stopped taking bytes: " + board.SlavePath() + " (a write to the board failed).\n\rThe download has stopped.");
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  board.Resume();
  Spin(200);
  EXPECT_EQ(board.TakeAvailable(), "") << "what the stopped download did not send stays unsent";
  EXPECT_GE(CommId, 0) << "the line is still open";
}

TEST(NulStream, FourHundredThousandNulBytesThenTextAreReadAtTheLinesRate) {
  // At 921600 baud a byte takes 10 bits: 92160 bytes a second.
  constexpr double kBytesPerSecond = 92160.0;
  RecordingDesktop desktop;
  ScratchDir dir;
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  dir.Write("MRLXDEV.INI", "CommPort=" + board.SlavePath() + "\nBaudRate=921600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  App().InitMainWindow();
  TMarlixWindow* window = App().MainWindow();
  ASSERT_GE(CommId, 0) << desktop.status.back();

  const std::string stream = std::string(400000, '\0') + "HELLO";
  size_t sent = 0;
  const auto start = Clock::now();
  QTimer pace;
  QObject::connect(&pace, &QTimer::timeout, [&] {
    const auto due = std::min(stream.size(), static_cast<size_t>(MsSince(start) * kBytesPerSecond / 1000.0));
    if (due > sent) sent += board.Offer(std::string_view(stream).substr(sent, due - sent));
  });
  pace.start(5);
  const long lineMs = static_cast<long>(stream.size() / kBytesPerSecond * 1000.0);
  const TConsoleModel& console = window->Console()->Model();
  ASSERT_TRUE(WaitUntil([&] { return console.Text().find("HELLO") != std::string::npos; }));
  EXPECT_LE(MsSince(start), lineMs + 1000) << "shown within a second of the line's own time";
  EXPECT_EQ(console.Text(), "HELLO");
  EXPECT_TRUE(window->LineWatch().Armed()) << "a busy line is no idle or hung-up one";
  for (const std::string& text : desktop.status) EXPECT_EQ(text.find("hung up"), std::string::npos) << text;
  window->CloseWindow();
}

}  // namespace
}  // namespace marlix::test
