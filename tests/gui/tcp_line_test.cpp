// A board behind a server on the network, with the window's thread kept free: a name server
// that never answers, and a server that drops connection requests, hold up neither the window's
// start nor its attempts to find a lost line again; closing the window abandons them. A telnet
// server with the com-port option is connected in the background too, and a break sent on it
// is ended by the window's own timer.

#include <poll.h>
#include <sys/eventfd.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

/**
 * A telnet server with the com-port option on a thread of its own: it agrees to the option and
 * answers every com-port command with the value it was sent, as ser2net does, and keeps what came.
 */
class EchoingComPortServer {
 public:
  EchoingComPortServer() : thread_([this] { Serve(); }) {}
  ~EchoingComPortServer() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_.Get(), &one, sizeof one);
    thread_.join();
  }
  bool Ok() const { return listener_.Ok() && stop_.Valid(); }
  std::string Port() const { return listener_.Port(); }
  std::string Got() const {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  void Serve() {
    UniqueFd peer = listener_.Accept();
    if (!peer.Valid()) return;
    const char agree[] = {'\xff', '\xfd', 44};
    if (::send(peer.Get(), agree, sizeof agree, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof agree)) return;
    std::string seen;
    size_t answered = 0;  // how much of seen has been looked through for commands
    for (;;) {
      pollfd p[2] = {{peer.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 || p[1].revents) return;
      char buf[512];
      const ssize_t n = ::recv(peer.Get(), buf, sizeof buf, 0);
      if (n <= 0) return;
      seen.append(buf, static_cast<size_t>(n));
      {
        std::lock_guard lock(mutex_);
        got_ = seen;
      }
      // IAC SB 44 command value... IAC SE, answered with the command plus 100 (no 0xFF in these values).
      for (size_t at; (at = seen.find("\xff\xfa,", answered)) != std::string::npos;) {
        const size_t end = seen.find("\xff\xf0", at + 3);
        if (end == std::string::npos) break;
        std::string answer = seen.substr(at, end + 2 - at);
        answer[3] = static_cast<char>(answer[3] + 100);
        if (::send(peer.Get(), answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return;
        answered = end + 2;
      }
    }
  }

  Listener listener_;
  UniqueFd stop_{::eventfd(0, EFD_CLOEXEC)};
  mutable std::mutex mutex_;
  std::string got_;
  std::thread thread_;
};

TEST_F(TcpLineTest, ATelnetComPortServerIsConnectedInTheBackgroundAndABreakEndsOnTheWindowsTimer) {
  EchoingComPortServer server;
  ASSERT_TRUE(server.Ok());
  const std::string port = "rfc2217:127.0.0.1:" + server.Port();
  TMarlixWindow* window = Start(PortIni(port));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StatusIs("Connected: " + port + " 9600 8N1"); })) << desktop.status.back();
  EXPECT_TRUE(desktop.messages.empty());
  const std::string rate9600 = "\xff\xfa,\x01" + std::string("\0\0\x25\x80", 4) + "\xff\xf0";
  EXPECT_NE(server.Got().find(rate9600), std::string::npos);

  TCommDevices& devices = window->Line().Devices();
  EXPECT_EQ(devices.CommModemMissing(window->Line().Id()), "");
  ASSERT_EQ(devices.SendCommBreak(window->Line().Id(), 0), 0);
  // Nothing more is done to the line: the window's timer ends the break on its next tick.
  EXPECT_TRUE(WaitUntil([&] { return server.Got().ends_with("\xff\xfa,\x05\x05\xff\xf0\xff\xfa,\x05\x06\xff\xf0"); }))
      << "the break was not ended";
  window->CloseWindow();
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
