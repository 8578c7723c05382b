// Flow control set by the program itself on a real pseudo-terminal whose master plays the
// board: with XON/XOFF the board's XOFF holds every write in the outgoing queue, in order,
// while the board's own bytes still come in, and its XON lets all of them go, none lost. The
// master is in packet mode, so that the slave's output stopping and starting is an event the
// test reads rather than a while it waits.

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "comm.h"
#include "deadline.h"
#include "line_settings.h"
#include "pseudo_terminal.h"
#include "read_until.h"

namespace marlix {
namespace {

class FlowLine : public ::testing::Test {
 protected:
  TCommDevices devices;  // first, so that it closes what is left open last

  void Open(TFlowControl flow) {
    ASSERT_TRUE(board_.Ok());
    std::string detail;
    id_ = devices.OpenComm(board_.SlavePath(), 4096, 128, &detail);
    ASSERT_GE(id_, 0) << detail;
    TCommSettings s = test::LineSettings(115200, 8, 0, 0);
    s.Id = id_;
    s.Flow = flow;
    ASSERT_EQ(devices.SetCommState(s, &detail), 0) << detail;
    ASSERT_EQ(devices.SetCommOutHandler(id_, [this] { ++told_; }), 0);
    // From here on every read of the master starts with a status byte: 0 before data, or the
    // TIOCPKT bits of the slave's output stopping and starting.
    int on = 1;
    ASSERT_EQ(::ioctl(board_.MasterFd(), TIOCPKT, &on), 0);
  }
  void TearDown() override {
    if (id_ >= 0) devices.CloseComm(id_);
  }

  /** Reads the master once: data goes to received_, the status bits are returned. */
  int ReadPacket() {
    std::array<char, 4097> buf{};
    const ssize_t n = ::read(board_.MasterFd(), buf.data(), buf.size());
    if (n <= 0) return 0;
    if (buf[0] == TIOCPKT_DATA) {
      received_.append(buf.data() + 1, static_cast<size_t>(n - 1));
      return 0;
    }
    return static_cast<unsigned char>(buf[0]);
  }
  /** The board sends c and waits until the slave tells the status bit that follows from it. */
  void SendFlow(char c, int bit) {
    ASSERT_TRUE(board_.Send(std::string(1, c)));
    for (const test::Deadline deadline; !deadline.Passed();) {
      pollfd p{board_.MasterFd(), POLLIN, 0};
      if (::poll(&p, 1, deadline.LeftMs()) > 0 && (ReadPacket() & bit)) return;
    }
    ADD_FAILURE() << "the slave's output did not " << (bit == TIOCPKT_STOP ? "stop" : "start");
  }
  /** Hands the queue on whenever the line has room and reads the master, until count bytes came
      (or the bound passed). */
  void Pump(size_t count) {
    for (const test::Deadline deadline; received_.size() < count && !deadline.Passed();) {
      const bool waiting = Out().Waiting > 0;
      std::array<pollfd, 2> p{{{board_.MasterFd(), POLLIN, 0}, {devices.CommReadyFd(id_), POLLOUT, 0}}};
      if (::poll(p.data(), waiting ? 2 : 1, deadline.LeftMs()) <= 0) continue;
      if (p[0].revents & POLLIN) ReadPacket();
      if (waiting && (p[1].revents & POLLOUT)) {
        ASSERT_GE(devices.TransmitComm(id_), 0);
      }
    }
  }
  bool MasterHasNothing() const {
    pollfd p{board_.MasterFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }
  TCommOutState Out() const {
    TCommOutState state;
    EXPECT_EQ(devices.GetCommOutState(id_, state), 0);
    return state;
  }

  test::PseudoTerminal board_;
  int16_t id_ = -1;
  int told_ = 0;
  std::string received_;
};

TEST_F(FlowLine, UnderXonXoffWritesWaitWhileHeldOffAndAllArriveInOrderAfterXon) {
  Open(TFlowControl::XonXoff);
  SendFlow('\x13', TIOCPKT_STOP);

  // What the program writes while held: typing, a long block and a command, more than the
  // slave's own buffer could take even if it moved.
  std::string block(40000, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('0' + (i * 7 + i / 97) % 64);
  const std::string all = "ver\r" + block + "R";
  for (const char c : std::string("ver\r")) ASSERT_EQ(devices.WriteComm(id_, std::string(1, c)), 1);
  ASSERT_EQ(devices.WriteComm(id_, block), static_cast<int>(block.size()));
  ASSERT_EQ(devices.WriteComm(id_, "R"), 1);
  EXPECT_EQ(Out().Waiting, all.size());
  EXPECT_EQ(Out().Taken, 0u) << "a held line takes nothing";
  EXPECT_EQ(devices.TransmitComm(id_), 0);
  EXPECT_TRUE(MasterHasNothing()) << "the board reads nothing while it holds the line off";
  EXPECT_EQ(devices.GetCommError(id_, nullptr), 0) << "being held off is no error";

  // A write past the queue's bound is refused whole and told; what waits is kept.
  const std::string over(kCommOutQueueMax - all.size() + 1, 'x');
  const int toldBefore = told_;
  EXPECT_LT(devices.WriteComm(id_, over), 0);
  EXPECT_EQ(Out().Refused, over.size());
  EXPECT_EQ(told_, toldBefore + 1) << "the refusal is told to the watch";
  EXPECT_EQ(Out().Waiting, all.size());

  // The board's own bytes come in while it holds ours off, and its XOFF is not among them.
  ASSERT_TRUE(board_.Send("Marlix> "));
  EXPECT_EQ(test::ReadCommUntil(devices, id_, 8).bytes, "Marlix> ");

  SendFlow('\x11', TIOCPKT_START);
  Pump(all.size());
  ASSERT_EQ(received_.size(), all.size());
  EXPECT_TRUE(received_ == all) << "every byte, in the order written";
  EXPECT_EQ(Out().Waiting, 0u);
  EXPECT_EQ(Out().Taken, all.size());
  EXPECT_EQ(Out().Refused, over.size()) << "nothing more was refused";
  std::array<uint8_t, 16> rest{};
  EXPECT_EQ(devices.ReadComm(id_, rest), 0) << "nor was the XON read as data";
}

TEST_F(FlowLine, WithoutFlowControlXoffIsADataByteAndHoldsNothing) {
  Open(TFlowControl::None);
  ASSERT_TRUE(board_.Send("\x13"));
  EXPECT_EQ(test::ReadCommUntil(devices, id_, 1).bytes, "\x13");
  ASSERT_EQ(devices.WriteComm(id_, "help\r"), 5);
  EXPECT_EQ(Out().Waiting, 0u) << "the line took the bytes at once";
  Pump(5);
  EXPECT_EQ(received_, "help\r");
}

TEST_F(FlowLine, TurningFlowControlOffLetsHeldBytesGoWithoutAnXon) {
  Open(TFlowControl::XonXoff);
  SendFlow('\x13', TIOCPKT_STOP);
  ASSERT_EQ(devices.WriteComm(id_, "P0000000100094025000"), 20);
  EXPECT_EQ(Out().Taken, 0u);
  TCommSettings s;
  ASSERT_EQ(devices.GetCommState(id_, s), 0);
  s.Flow = TFlowControl::None;
  ASSERT_EQ(devices.SetCommState(s), 0);
  EXPECT_EQ(Out().Waiting, 20u) << "what waits is kept over the change";
  Pump(20);
  EXPECT_EQ(received_, "P0000000100094025000");
}

}  // namespace
}  // namespace marlix
