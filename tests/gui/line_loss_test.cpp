// The program with CommPort set to the link of a real marlix-board process, which is killed
// and started again on the same link: in the console, in the middle of a download and in the
// middle of an oscilloscope frame. Deadlines only keep a broken build from hanging.

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QProgressBar>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "board_line.h"
#include "board_process.h"
#include "controls_menu.h"
#include "dialog_controls.h"
#include "gui_support.h"
#include "modal_watch.h"
#include "scope_dialog.h"
#include "test_texts.h"

namespace marlix::test {
namespace {

// Starts a board process behind a link in /tmp, runs the program on that link, and kills and
// restarts the process while the program is in use. The helpers build the exact status texts, and
// the tests wait for those texts to learn when the program has noticed a loss or a return. A
// download and an open instrument hold the test inside Dispatch, so there the kill comes from a
// timer or from an OnModal callback. StartBoard must have finished before Start, since the program
// opens the link as it starts up.
class LineLossTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Short: a configuration value holds at most 80 characters.
    static int count = 0;
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for the tests within one: /tmp/marlix-loss-4242-1, then -2.
    link_ = "/tmp/marlix-loss-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
  }
  void StartBoard() {
    board_ = std::make_unique<BoardProcess>(std::vector<std::string>{"--link", link_});
    ASSERT_FALSE(board_->SlavePath().empty());
    // The board tells its terminal first and makes the link right after.
    ASSERT_TRUE(WaitUntil([&] { return ::access(link_.c_str(), F_OK) == 0; }));
  }
  // SIGKILL cannot be caught, so the board gets no chance to tidy up or say goodbye; the program
  // sees only the line hanging up.
  void KillBoard() { board_->Stop(SIGKILL); }
  std::string Lost() const { return "Connection lost: " + link_ + " (the line hung up), waiting for it to return"; }
  std::string Connected() const { return "Connected: " + link_ + " 9600 8N1"; }
  bool StatusIs(const std::string& text) const { return !desktop.status.empty() && desktop.status.back() == text; }
  size_t Count(const std::string& text) const {
    return static_cast<size_t>(std::count(desktop.status.begin(), desktop.status.end(), text));
  }

  std::string link_;
  std::unique_ptr<BoardProcess> board_;
};

TEST_F(LineLossTest, TheConsoleSaysTheLineIsLostTypesLocallyAndWorksAgainWhenTheBoardIsBack) {
  StartBoard();
  TMarlixWindow* window = Start(PortIni(link_));
  ASSERT_GE(window->Line().Id(), 0) << desktop.status.back();
  EXPECT_TRUE(StatusIs(Connected()));
  TConsoleModel& console = window->Console()->Model();
  Press(window->Console(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_TRUE(WaitUntil([&] { return console.Text().find("Marlix>") != std::string::npos; })) << console.Text();

  KillBoard();
  ASSERT_TRUE(WaitUntil([&] { return StatusIs(Lost()); })) << desktop.status.back();
  EXPECT_LT(window->Line().Id(), 0);
  Type(window->Console(), 'q');
  EXPECT_EQ(console.Text().back(), 'q') << "shown though it is not sent";
  // The retries find nothing and say nothing more.
  const int retries = window->Port().LineRetries();
  ASSERT_TRUE(WaitUntil([&] { return window->Port().LineRetries() >= retries + 2; }));
  EXPECT_EQ(Count(Lost()), 1u);
  EXPECT_TRUE(StatusIs(Lost()));
  EXPECT_TRUE(desktop.messages.empty());

  StartBoard();
  ASSERT_TRUE(WaitUntil([&] { return StatusIs(Connected()); })) << desktop.status.back();
  ASSERT_GE(window->Line().Id(), 0);
  TCommSettings settings;
  ASSERT_TRUE(window->Line().CurrentSettings(settings));
  EXPECT_EQ(CommSettingsText(settings), "9600 8N1");
  const size_t before = console.Text().size();
  Press(window->Console(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_TRUE(WaitUntil([&] { return console.Text().find("Marlix>", before) != std::string::npos; }))
      << console.Text().substr(before);
  EXPECT_TRUE(desktop.messages.empty());
}


// Returns -1 when no visible top-level window holds a progress bar, which lets the test tell a
// closed download window from one standing at 0.
int DownloadProgressValue() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      if (auto* bar = top->findChild<QProgressBar*>()) return bar->value();
  return -1;
}

TEST_F(LineLossTest, ADownloadThatLosesTheLineStopsAndSaysSo) {
  StartBoard();
  dir.Write("big.obj", ObjectRecords(300));
  TMarlixWindow* window = Start(PortIni(link_, "App1TITLE=Big\nApp1FILE=big.obj\n"));
  ASSERT_GE(window->Line().Id(), 0);
  bool killed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!killed && DownloadProgressValue() >= 5) {
      killed = true;
      KillBoard();
    }
  });
  watch.start(10);
  ASSERT_TRUE(window->Dispatch(kCmApplicationBase + 1));
  watch.stop();
  ASSERT_TRUE(killed) << "the download ended before the board was killed";
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Connection lost: " + link_ + " (the line hung up).\n\rThe download has stopped.");
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(DownloadProgressValue(), -1) << "the download window has gone";
  EXPECT_TRUE(StatusIs(Lost()));

  StartBoard();
  EXPECT_TRUE(WaitUntil([&] { return StatusIs(Connected()); })) << desktop.status.back();
}

TEST_F(LineLossTest, AnOpenOscilloscopeStopsReceivingAndItsReadoutSaysTheConnectionIsLost) {
  StartBoard();
  TMarlixWindow* window = Start(PortIni(link_));
  ASSERT_GE(window->Line().Id(), 0);
  bool ran = false;
  OnModal watch([&](QWidget* modal) {
    auto* scope = qobject_cast<TScopeDialog*>(modal);
    ASSERT_NE(scope, nullptr);
    ran = true;
    Click(scope, kScopeStart);
    ASSERT_TRUE(WaitUntil([&] { return scope->FramesDrawn() >= 1; }));
    // Killed while the recurrent sweep's next frame is on its way.
    KillBoard();
    const std::string lost = "Connection lost: " + link_ + " (the line hung up)";
    EXPECT_TRUE(WaitUntil([&] { return scope->windowTitle().toStdString().find(lost) != std::string::npos; }))
        << scope->windowTitle().toStdString();
    // A few more ticks of the instrument, on each of which a frame could have been drawn.
    const int frames = scope->FramesDrawn();
    const int polls = window->InstrumentPolls();
    ASSERT_TRUE(WaitUntil([&] { return window->InstrumentPolls() >= polls + 3; }));
    EXPECT_EQ(scope->FramesDrawn(), frames);
    StartBoard();
    EXPECT_TRUE(WaitUntil([&] { return StatusIs(Connected()); })) << desktop.status.back();
    // The readout follows on the instrument's next tick.
    EXPECT_TRUE(WaitUntil([&] { return scope->windowTitle().toStdString().find(lost) == std::string::npos; }))
        << scope->windowTitle().toStdString();
    Click(scope, kScopeExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
}

}  // namespace
}  // namespace marlix::test
