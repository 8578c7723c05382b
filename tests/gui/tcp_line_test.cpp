// A board behind a server on the network, with the window's thread kept free: a name server
// that never answers, and a server that drops connection requests, hold up neither the window's
// start nor its attempts to find a lost line again; closing the window abandons them.

#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>

#include "board_line.h"
#include "controls_menu.h"
#include "gui_support.h"
#include "loopback_listener.h"
#include "name_server.h"
#include "window_handle.h"

namespace marlix::test {
namespace {

class TcpLineTest : public GuiTest {
 protected:
  void TearDown() override {
    GuiTest::TearDown();
    App().SetTcpDial(TTcpDial{});
  }
  bool StatusIs(const std::string& text) const { return !desktop.status.empty() && desktop.status.back() == text; }

  /** Runs the event loop through ticks of a timer of its own, asking at each tick whether the
      condition still holds; true when it held at every one of them. */
  static bool HoldsAtEveryTick(const std::function<bool()>& condition, int ticks = 3) {
    int seen = 0;
    bool held = true;
    QTimer timer;
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      held = held && condition();
      if (++seen == ticks) loop.quit();
    });
    timer.start(0);
    loop.exec();
    return held;
  }
};

TEST_F(TcpLineTest, ANameServerThatNeverAnswersHoldsUpNeitherTheStartNorTheClose) {
  NameServer server;
  ASSERT_TRUE(server.Ok());
  const auto returned = std::make_shared<std::atomic<bool>>(false);
  App().SetTcpDial(TTcpDial{server.Lookup(returned)});
  TMarlixWindow* window = Start(PortIni("tcp:board.lab.example:2000"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Port().LineOpening());
  EXPECT_TRUE(StatusIs("Connecting to tcp:board.lab.example:2000")) << desktop.status.back();
  EXPECT_TRUE(desktop.messages.empty());
  ASSERT_TRUE(WaitUntil([&] { return server.Asked(); })) << "the name was never looked up";
  // The look-up hangs on the server, and the window's loop goes on: its timers fire, a command
  // is carried out.
  EXPECT_TRUE(HoldsAtEveryTick([&] { return !*returned && window->Port().LineOpening(); }));
  EXPECT_TRUE(window->Dispatch(kCmEditClear));
  EXPECT_LT(window->Line().Id(), 0);

  window->CloseWindow();
  EXPECT_FALSE(window->Port().LineOpening()) << "closing abandons the look-up";
  EXPECT_FALSE(*returned) << "the close did not wait for it";
  Spin(50);
  EXPECT_TRUE(desktop.messages.empty()) << "nothing is told of an attempt given up";
}

TEST_F(TcpLineTest, DisconnectAbandonsAConnectUnderWayAndConnectDialsAgain) {
  NameServer server;
  ASSERT_TRUE(server.Ok());
  const auto returned = std::make_shared<std::atomic<bool>>(false);
  App().SetTcpDial(TTcpDial{server.Lookup(returned)});
  const std::string port = "tcp:board.lab.example:2000";
  TMarlixWindow* window = Start(PortIni(port));
  ASSERT_TRUE(window->Port().LineOpening());
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, kEventDeadlineMs));

  QTest::keyClick(window->Console(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(window->Port().LineOpening()) << "the attempt is given up";
  EXPECT_TRUE(StatusIs("Disconnected: " + port)) << desktop.status.back();
  EXPECT_FALSE(window->Port().RetriesLine());

  QTest::keyClick(window->Console(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(window->Port().LineOpening());
  EXPECT_TRUE(StatusIs("Connecting to " + port)) << desktop.status.back();
  window->CloseWindow();
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(TcpLineTest, AServerThatDropsConnectionRequestsIsAttemptedInTheBackgroundOneAtATime) {
  FullListener server;
  ASSERT_TRUE(server.Ok());
  // Longer than the test: an attempt that the server holds stays under way.
  App().SetTcpDial(TTcpDial{{}, 24 * 3600 * 1000});
  const std::string port = "tcp:127.0.0.1:" + server.Port();
  TMarlixWindow* window = Start(PortIni(port));
  ASSERT_TRUE(WaitUntil([&] { return StatusIs("Connected: " + port + " 9600 8N1"); })) << desktop.status.back();
  EXPECT_TRUE(desktop.messages.empty());
  UniqueFd peer = server.TakeQueued();
  ASSERT_TRUE(peer.Valid());
  ASSERT_TRUE(server.Fill());

  peer.Reset();
  ASSERT_TRUE(WaitUntil([&] { return window->Line().Status().State == TLineState::Lost; }));
  EXPECT_TRUE(StatusIs("Connection lost: " + port + " (the line hung up), waiting for it to return"));
  ASSERT_TRUE(WaitUntil([&] { return window->Port().LineOpening(); })) << "the line was not looked for again";
  // One attempt under way and none behind it; the window's loop goes on meanwhile.
  EXPECT_TRUE(HoldsAtEveryTick([&] { return window->Port().LineOpening() && !window->Port().RetriesLine(); }));
  EXPECT_EQ(window->Line().Status().State, TLineState::Lost);

  // Room in the server's queue: the attempt under way gets through.
  ASSERT_TRUE(server.TakeQueued().Valid());
  ASSERT_TRUE(WaitUntil([&] { return StatusIs("Connected: " + port + " 9600 8N1"); })) << desktop.status.back();
  EXPECT_FALSE(window->Port().LineOpening());
  EXPECT_FALSE(window->Port().RetriesLine());
  peer = server.TakeQueued();
  ASSERT_TRUE(peer.Valid());
  Type(window->Console(), 'k');
  std::string got;
  EXPECT_TRUE(WaitUntil([&] {
    char c;
    if (::recv(peer.Get(), &c, 1, MSG_DONTWAIT) == 1) got += c;
    return !got.empty();
  }));
  EXPECT_EQ(got, "k");
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(TcpLineTest, ARefusedConnectionIsToldOnceItHasEnded) {
  Listener gone;
  ASSERT_TRUE(gone.Ok());
  const std::string port = "tcp:127.0.0.1:" + gone.Port();
  gone.Close();
  TMarlixWindow* window = Start(PortIni(port));
  ASSERT_TRUE(WaitUntil([&] { return !window->Port().LineOpening(); }));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  EXPECT_EQ(desktop.messages[0].owner, HandleOf(window));
  EXPECT_TRUE(StatusIs("Not connected: " + port + " (not found: " + port + ": connection refused)"))
      << desktop.status.back();
  EXPECT_LT(window->Line().Id(), 0);
}

}  // namespace
}  // namespace marlix::test
