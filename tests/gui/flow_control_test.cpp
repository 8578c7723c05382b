// Flow control as the window uses it: the configured FlowControl set on the line, the board's
// XOFF holding typing without freezing the window or losing a byte and the status line saying
// "Held off by the board" while it lasts, the Port dialog's choice, the change of the line in
// force, and a bad value told by name. The board is the master of a real pseudo-terminal that
// does nothing to the slave's settings itself: what holds the line is what the program set.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "comm.h"
#include "file_text.h"
#include "gui_support.h"
#include "port_commands.h"
#include "port_dialog.h"
#include "send_watch.h"

namespace marlix::test {
namespace {

// The tests play the board from the master end of a pseudo-terminal while the window runs on the
// slave end. The usual path is to hold the line, type into the console, wait until the line's
// output queue or the status line shows the effect, then resume and compare what the board
// receives. Holding has to come before typing, or the bytes would pass before anything could stop
// them. The window's line, its send watch and the recorded status texts are the state that the
// checks share. The last test attaches a fake device instead and calls the watch's check by hand,
// so that it needs no waiting.
bool LineHasRoom(const TBoardLine& line) {
  // A timeout of 0 makes this a snapshot that never blocks. The POLLOUT bit is tested as well as
  // the count, because poll also returns a positive count for an error or a hang-up.
  pollfd p{line.ReadyFd(), POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

/** The slave's input flags as the tty has them now. */
tcflag_t SlaveIflag(const PtyMaster& board) {
  // Both ends of a Linux pseudo-terminal share one set of terminal settings, so asking through the
  // master tells what the program set on the slave. If the call fails, the zeroed struct yields no
  // flags and the failure is recorded.
  termios t{};
  EXPECT_EQ(::tcgetattr(board.MasterFd(), &t), 0);
  return t.c_iflag;
}

class FlowWindowTest : public BoardWindowTest {
 protected:
  std::string MoreIni() const override { return "FlowControl=xonxoff\n"; }
  // Compares only the newest status text, so an expected text that another has since replaced does
  // not count. With no status yet the answer is false.
  bool StatusIs(const std::string& text) const { return !desktop.status.empty() && desktop.status.back() == text; }
  // Returns once the tty no longer offers room for output, so that bytes typed afterwards have to
  // wait in the program's queue.
  void Hold() {
    board.HoldOff();
    ASSERT_TRUE(WaitUntil([this] { return !LineHasRoom(window->Line()); })) << "the line was not held";
  }
  // Takes a fresh snapshot at each call, which lets a WaitUntil condition call it repeatedly to
  // watch Waiting and Refused change.
  TCommOutState Out() const {
    TCommOutState state;
    EXPECT_TRUE(window->Line().OutState(state));
    return state;
  }
  // Opens the dialog by a click on the status bar's button, as a user would. Returns null when
  // there is no such button, so callers check the result before using it.
  TPortDialog* OpenDialog() {
    auto* button = window->statusBar()->findChild<QToolButton*>(QStringLiteral("PortButton"));
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    return window->Port().PortDialog();
  }
  static QComboBox* FlowBox(TPortDialog* dialog) { return dialog->findChild<QComboBox*>(QStringLiteral("FlowControl")); }
  static void PressButton(TPortDialog* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
};

TEST_F(FlowWindowTest, TheBoardsXoffHoldsTypingAndTheStatusSaysSoUntilItsXon) {
  EXPECT_TRUE(StatusIs("Connected: " + board.SlavePath() + " 9600 8N1 XON/XOFF")) << desktop.status.back();
  // IXON lets the tty stop its output at the board's XOFF; IXOFF lets it send XOFF itself when its
  // input fills. XON/XOFF flow control needs both bits, so the masked value is compared with the
  // pair.
  EXPECT_EQ(SlaveIflag(board) & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_TRUE(window->SendWatch().FlowControlled());

  Hold();
  for (const char c : std::string("ver")) Type(window->Console(), c);
  Press(window->Console(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(window->Console()->Model().Text(), "ver\r") << "the window answers while the line is held";
  // Three letters and the carriage return make 4 waiting bytes, so not even the first has left.
  ASSERT_TRUE(WaitUntil([&] { return Out().Waiting == 4; })) << "what the line does not take waits";
  ASSERT_TRUE(WaitUntil([&] { return StatusIs(TSendWatch::kHeldOffText); })) << desktop.status.back();
  EXPECT_EQ(board.TakeAvailable(), "") << "the board reads nothing while it holds the line off";
  EXPECT_EQ(Out().Refused, 0u);
  EXPECT_TRUE(desktop.messages.empty());

  board.Resume();
  EXPECT_EQ(board.Receive(4), "ver\r") << "every byte, in order";
  EXPECT_TRUE(WaitUntil([&] { return StatusIs(""); })) << "the status line goes back to the line's own text";
  Type(window->Console(), 'x');
  EXPECT_EQ(board.Receive(1), "x");
}

TEST_F(FlowWindowTest, AFullQueueUnderFlowControlSaysTheBoardHoldsItOff) {
  Hold();
  const std::string held(kCommOutQueueMax, 'q');
  // One write fills the queue to its exact limit, and the held line drains none of it. The next
  // typed byte is therefore the first that cannot fit.
  ASSERT_EQ(window->Line().Write(held), static_cast<int>(held.size()));
  Type(window->Console(), 'z');
  EXPECT_TRUE(WaitUntil([&] { return StatusIs(TSendWatch::FullText(kCommOutQueueMax, true)); }))
      << desktop.status.back();
  EXPECT_EQ(Out().Refused, 1u) << "the typed byte that did not fit";
  EXPECT_EQ(TSendWatch::FullText(10, true), "Held off by the board: 10 bytes waiting, more is dropped until it moves");
  board.Resume();
  // Asks for the filling bytes only and compares as a bool, so a failure prints a byte count and
  // not the whole queue.
  const std::string got = board.Receive(held.size());
  EXPECT_TRUE(got == held) << got.size() << " bytes came";
}

TEST_F(FlowWindowTest, ThePortDialogShowsTheFlowControlAndSavesAndConnectsWithTheChoice) {
  TPortDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  QComboBox* flow = FlowBox(dialog);
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->currentText(), "XON/XOFF") << "as the line has it";
  // One step up from XON/XOFF is RTS/CTS, and Home further down reaches None: the checks rely on
  // this order of the entries.
  QTest::keyClick(flow, Qt::Key_Up);
  ASSERT_EQ(flow->currentText(), "RTS/CTS");
  PressButton(dialog, "SaveDefault");
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_EQ(FileText(window->IniPath()), PortIni(board.SlavePath(), "FlowControl=rtscts\n"));
  EXPECT_TRUE(StatusIs("Saved as default in " + window->IniPath() + ": " + board.SlavePath() + " 9600 8N1 RTS/CTS"))
      << desktop.status.back();

  QTest::keyClick(flow, Qt::Key_Home);
  ASSERT_EQ(flow->currentText(), "None");
  PressButton(dialog, "Connect");
  // The dialog has to be gone and the line open again before the status and the tty's flags
  // describe the new connection.
  ASSERT_TRUE(WaitUntil([&] { return window->Port().PortDialog() == nullptr; }));
  ASSERT_TRUE(WaitUntil([&] { return window->Line().IsOpen(); }));
  EXPECT_TRUE(StatusIs("Connected: " + board.SlavePath() + " 9600 8N1")) << desktop.status.back();
  EXPECT_EQ(SlaveIflag(board) & (IXON | IXOFF), 0u);
  EXPECT_FALSE(window->SendWatch().FlowControlled());
}

TEST_F(FlowWindowTest, ChangingTheLineInForceKeepsWhatWaitsAndWatchesItAnew) {
  Hold();
  Type(window->Console(), 'a');
  ASSERT_TRUE(WaitUntil([&] { return Out().Waiting == 1; }));
  // Without flow control the board's XOFF no longer holds anything: the byte goes.
  ASSERT_TRUE(window->Port().SetFlowControl(TFlowControl::None));
  EXPECT_TRUE(StatusIs("Connected: " + board.SlavePath() + " 9600 8N1")) << desktop.status.back();
  EXPECT_EQ(board.Receive(1), "a") << "what waited was kept and went";
  EXPECT_FALSE(window->SendWatch().FlowControlled());
  EXPECT_EQ(window->Line().CurrentRequest().Settings.Flow, TFlowControl::None);

  ASSERT_TRUE(window->Port().SetFlowControl(TFlowControl::XonXoff));
  EXPECT_TRUE(StatusIs("Connected: " + board.SlavePath() + " 9600 8N1 XON/XOFF")) << desktop.status.back();
  EXPECT_TRUE(window->SendWatch().FlowControlled());
  EXPECT_EQ(SlaveIflag(board) & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  // The change to None let the line go without an XON from the board, so a new XOFF is needed to
  // hold it again.
  Hold();
  Type(window->Console(), 'b');
  EXPECT_TRUE(WaitUntil([&] { return Out().Waiting == 1; })) << "held again under the flow control set now";
  board.Resume();
  EXPECT_EQ(board.Receive(1), "b");
}

TEST_F(FlowWindowTest, AClosedLineTakesTheFlowControlWhenItOpens) {
  // Copied before the release, to have the old settings for the comparison at the end.
  const TPortRequest before = window->Line().CurrentRequest();
  window->Port().Release();
  ASSERT_FALSE(window->Line().IsOpen());
  ASSERT_TRUE(window->Port().SetFlowControl(TFlowControl::None));
  TPortRequest request = window->Line().CurrentRequest();
  EXPECT_EQ(request.Settings.Flow, TFlowControl::None);
  // Putting the old flow control back into the new request lets one comparison of the whole
  // settings catch a change to any other field.
  request.Settings.Flow = before.Settings.Flow;
  EXPECT_EQ(request.Settings, before.Settings) << "nothing else changed";
}

class BadFlowWindowTest : public FlowWindowTest {
 protected:
  std::string MoreIni() const override { return "FlowControl=hardware\n"; }
};

TEST_F(BadFlowWindowTest, IsNamedOnTheStatusLineAndTheLineOpensWithout) {
  EXPECT_TRUE(StatusIs("Connected: " + board.SlavePath() +
                       " 9600 8N1, FlowControl=hardware is not none, rtscts or xonxoff; no flow control is used"))
      << desktop.status.back();
  EXPECT_TRUE(desktop.messages.empty()) << "the line is open and usable";
  EXPECT_EQ(SlaveIflag(board) & (IXON | IXOFF), 0u);
  EXPECT_EQ(FileText(window->IniPath()), PortIni(board.SlavePath(), "FlowControl=hardware\n")) << "the file is left alone";
  Type(window->Console(), 'x');
  EXPECT_EQ(board.Receive(1), "x");
}

/** A device with flow control whose driver holds what it took: a serial adapter's own buffer,
    told by its output queue. It takes every write at once. */
class DriverHeldDevice final : public CommDevice {
 public:
  DriverHeldDevice() {
    // Nothing is ever written to the pipe, so its write end stays ready for output and gives the
    // line a real descriptor to poll. If pipe2 fails, both ends become -1, which the destructor
    // skips.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  }
  ~DriverHeldDevice() override {
    for (const int fd : pipe_)
      if (fd >= 0) ::close(fd);
  }
  int Read(std::span<uint8_t>) override { return 0; }
  // Reports every byte as taken, so nothing has to wait in the line's own queue and only
  // OutputPending can show that bytes are stuck.
  int Write(std::span<const uint8_t> bytes) override { return static_cast<int>(bytes.size()); }
  TCommSettings Current() const override {
    TCommSettings s;
    s.Flow = TFlowControl::RtsCts;
    return s;
  }
  int Configure(const TCommSettings&, std::string*) override { return 0; }
  uint16_t TakeErrors() override { return 0; }
  int ReadyFd() const override { return pipe_[1]; }
  int OutputPending() const override { return *pending_; }

  // Shared, so that the test can still change the count after the device itself has been moved
  // into the line.
  std::shared_ptr<int> pending_ = std::make_shared<int>(0);

 private:
  int pipe_[2];
};

TEST_F(FlowWindowTest, BytesTheDriverHoldsWithoutMovingAreToldAsHeldOff) {
  auto device = std::make_unique<DriverHeldDevice>();
  // Has to be copied before the move below, which leaves the test's device pointer empty.
  const std::shared_ptr<int> pending = device->pending_;
  window->Port().Release();
  ASSERT_GE(window->Line().Attach(std::move(device)), 0);
  TSendWatch& watch = window->SendWatch();
  watch.Watch(window->Line());
  ASSERT_TRUE(watch.FlowControlled());
  desktop.status.clear();

  ASSERT_EQ(window->Line().Write("help\r"), 5);
  *pending = 5;
  // Each call stands for one period. The first sees 5 bytes held, the second finds 5 still there
  // and reports it, and the third finds 5 again but adds no second status. A drop to 3 counts as
  // movement and clears the text.
  watch.CheckHeld();
  EXPECT_TRUE(desktop.status.empty()) << "not before a whole period without moving";
  watch.CheckHeld();
  EXPECT_TRUE(StatusIs(TSendWatch::kHeldOffText));
  watch.CheckHeld();
  EXPECT_EQ(desktop.status.size(), 1u) << "said once while it lasts";
  *pending = 3;
  watch.CheckHeld();
  EXPECT_TRUE(StatusIs("")) << "moving again takes it away";
  *pending = 0;
  watch.CheckHeld();
  // The count is unchanged between these two checks, as it was in the held case, but it is 0:
  // standing still only counts as held off while bytes are pending.
  watch.CheckHeld();
  EXPECT_TRUE(StatusIs("")) << "nothing held, nothing said";
  watch.Stop();
}

}  // namespace
}  // namespace marlix::test
