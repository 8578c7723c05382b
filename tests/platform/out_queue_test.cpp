// The outgoing queue of a comm id, on a real pseudo-terminal whose master plays a board that
// holds off output: with software flow control (XOFF, XON) or by not reading, so that the
// slave's buffer fills.

#include <poll.h>
#include <unistd.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comm.h"
#include "deadline.h"
#include "pseudo_terminal.h"
#include "read_until.h"
#include "tty_device.h"

namespace marlix {
namespace {

/**
 * The board's end of a pseudo-terminal whose slave is open through OpenComm. Hold and Release
 * send XOFF and XON, which stop and restart the slave's output once the slave's termios (set
 * through the master) has IXON.
 */
class HeldLine : public ::testing::Test {
 protected:
  TCommDevices devices;  // first, so that it closes what is left open last
  void SetUp() override {
    ASSERT_TRUE(master_.Ok());
    std::string detail;
    id_ = devices.OpenComm(master_.SlavePath(), 4096, 128, &detail);
    ASSERT_GE(id_, 0) << detail;
    ASSERT_TRUE(master_.UseFlowControl());
  }
  void TearDown() override {
    if (id_ >= 0) devices.CloseComm(id_);
  }

  void Hold() { SendFlow('\x13'); }
  void Release() { SendFlow('\x11'); }
  void SendFlow(char c) {
    ASSERT_TRUE(master_.Send(std::string(1, c)));
    // The slave's line discipline acts on it asynchronously; a write that finds the line as
    // wanted tells that it has.
    const bool held = c == '\x13';
    for (const test::Deadline deadline; !deadline.Passed();) {
      pollfd p{devices.CommReadyFd(id_), POLLOUT, 0};
      const bool room = ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
      if (room != held) return;
      ::usleep(1000);
    }
    ADD_FAILURE() << (held ? "the line was not held" : "the line did not move");
  }

  /** Everything the program has written that the master can read now. */
  std::string Take() const { return master_.TakeAvailable(); }

  /** Hands the queue on and reads the master until nothing waits (or the bound passed). */
  std::string DrainAll() {
    std::string out;
    const test::Deadline deadline;
    TCommOutState state;
    while (!deadline.Passed()) {
      EXPECT_GE(devices.TransmitComm(id_), 0);
      out += Take();
      EXPECT_EQ(devices.GetCommOutState(id_, state), 0);
      if (state.Waiting == 0) break;
      pollfd p{devices.CommReadyFd(id_), POLLOUT, 0};
      ::poll(&p, 1, deadline.LeftMs());
    }
    return out + Take();
  }

  TCommOutState Out() const {
    TCommOutState state;
    EXPECT_EQ(devices.GetCommOutState(id_, state), 0);
    return state;
  }

  test::PseudoTerminal master_;
  int16_t id_ = -1;
};

TEST_F(HeldLine, AWriteToAMovingLineGoesStraightOut) {
  int told = 0;
  ASSERT_EQ(devices.SetCommOutHandler(id_, [&] { ++told; }), 0);
  EXPECT_EQ(devices.WriteComm(id_, "P0000000100094025000"), 20);
  EXPECT_EQ(Out().Waiting, 0u);
  EXPECT_EQ(Out().Taken, 20u);
  EXPECT_EQ(told, 0) << "nothing waits, nothing to tell";
  EXPECT_EQ(Take(), "P0000000100094025000");
}

TEST_F(HeldLine, WritesToAHeldLineReturnAtOnceAndGoOutInOrderWhenItMoves) {
  int told = 0;
  ASSERT_EQ(devices.SetCommOutHandler(id_, [&] { ++told; }), 0);
  Hold();
  // The line stays held all through: a write that waited for it would never come back, and
  // one that gave up waiting would fail.
  EXPECT_EQ(devices.WriteComm(id_, "P00000001000940250001"), 21);
  EXPECT_EQ(devices.WriteComm(id_, "R"), 1);
  for (const char c : std::string("help\r")) EXPECT_EQ(devices.WriteComm(id_, std::string(1, c)), 1);
  EXPECT_EQ(told, 7);
  EXPECT_EQ(Out().Waiting, 27u);
  EXPECT_EQ(Out().Taken, 0u);
  EXPECT_EQ(devices.TransmitComm(id_), 0) << "a held line takes nothing";
  TCommStatus status;
  EXPECT_EQ(devices.GetCommError(id_, &status), 0) << "holding off is no error";
  EXPECT_EQ(status.OutQueue, 27u);
  EXPECT_EQ(Take(), "");

  Release();
  EXPECT_EQ(devices.TransmitComm(id_), 27);
  EXPECT_EQ(Take(), "P00000001000940250001Rhelp\r");
  EXPECT_EQ(Out().Waiting, 0u);
  EXPECT_EQ(Out().Taken, 27u);
}

TEST_F(HeldLine, AWriteBehindWaitingBytesQueuesBehindThemEvenWhenTheLineMovesAgain) {
  Hold();
  EXPECT_EQ(devices.WriteComm(id_, "ab"), 2);
  Release();
  // The line has room now, but "ab" was first.
  EXPECT_EQ(devices.WriteComm(id_, "cd"), 2);
  EXPECT_EQ(DrainAll(), "abcd");
}

TEST_F(HeldLine, AFullQueueRefusesAWholeWriteAndSaysSo) {
  int told = 0;
  ASSERT_EQ(devices.SetCommOutHandler(id_, [&] { ++told; }), 0);
  Hold();
  std::string big(kCommOutQueueMax - 1, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(devices.WriteComm(id_, big), static_cast<int>(big.size()));
  EXPECT_EQ(devices.WriteComm(id_, "xy"), -1) << "two bytes do not fit";
  EXPECT_EQ(Out().Refused, 2u);
  EXPECT_EQ(Out().Waiting, kCommOutQueueMax - 1);
  EXPECT_EQ(told, 2) << "the refusal is told";
  EXPECT_EQ(devices.GetCommError(id_, nullptr), 0) << "a refusal is no device error";
  EXPECT_EQ(devices.WriteComm(id_, "z"), 1) << "one does";
  EXPECT_EQ(devices.WriteComm(id_, "z"), -1);
  EXPECT_EQ(Out().Refused, 3u);

  Release();
  const std::string got = DrainAll();
  EXPECT_EQ(got.size(), big.size() + 1);
  EXPECT_TRUE(got == big + "z") << "every kept byte, in order, none of the refused ones";
  EXPECT_EQ(devices.WriteComm(id_, "xy"), 2) << "an emptied queue takes writes again";
  EXPECT_EQ(Take(), "xy");
}

TEST_F(HeldLine, ALineThatIsNotReadFillsAndTheRestWaitsUntilItIsRead) {
  // Nobody reads the master: the slave's buffer fills, as with a board that stopped reading.
  std::string sent;
  for (int i = 0; Out().Waiting == 0 && i < 1000; ++i) {
    const std::string chunk(1000, static_cast<char>('A' + i % 26));
    ASSERT_EQ(devices.WriteComm(id_, chunk), 1000);
    sent += chunk;
  }
  ASSERT_GT(Out().Waiting, 0u) << "the line never filled";
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(devices.WriteComm(id_, std::string(1, static_cast<char>('0' + i))), 1);
    sent += static_cast<char>('0' + i);
  }
  const std::string got = DrainAll();
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

TEST_F(HeldLine, AWaitingWriteSendsWhatWaitsFirst) {
  Hold();
  ASSERT_EQ(devices.WriteComm(id_, "ab"), 2);
  Release();
  EXPECT_EQ(devices.WriteCommWait(id_, "cd"), 2);
  EXPECT_EQ(Out().Waiting, 0u);
  EXPECT_EQ(Take(), "abcd");
}

TEST_F(HeldLine, AWaitingWriteToAHeldLineGivesUpWithoutADeviceError) {
  Hold();
  ASSERT_EQ(devices.WriteComm(id_, "ab"), 2);
  EXPECT_EQ(devices.WriteCommWait(id_, "cd", 50), -1);
  EXPECT_EQ(devices.GetCommError(id_, nullptr), 0) << "only a hang-up or a failure sets error bits";
  EXPECT_EQ(Out().Waiting, 2u) << "what waited stays queued";
  Release();
  EXPECT_EQ(DrainAll(), "ab") << "what the waiting write did not send is dropped";
}

/** A line that never takes a byte and notes every wait for room it is asked for; a wait
    sleeps its time through and finds no room, as on a held line. */
class NeverTakes final : public CommDevice {
 public:
  explicit NeverTakes(std::vector<int>* waits) : waits_(waits) {}
  int Read(std::span<uint8_t>) override { return 0; }
  int Write(std::span<const uint8_t>) override { return 0; }
  int WaitWritable(int timeoutMs) override {
    waits_->push_back(timeoutMs);
    pollfd none{-1, 0, 0};
    ::poll(&none, 1, timeoutMs);
    return 0;
  }
  TCommSettings Current() const override { return {}; }
  int Configure(const TCommSettings&, std::string*) override { return 0; }
  uint16_t TakeErrors() override { return 0; }
  int ReadyFd() const override { return -1; }

 private:
  std::vector<int>* waits_;
};

// The waiting write's stall time bounds every wait it makes on the line, so it gives up after
// that time and not the default one, nor never.
TEST(WaitingWrite, WaitsNoLongerThanItsStallTimeForALineThatTakesNothing) {
  TCommDevices devices;
  std::vector<int> waits;
  const int16_t id = devices.AttachCommDevice(std::make_unique<NeverTakes>(&waits));
  ASSERT_GE(id, 0);
  EXPECT_EQ(devices.WriteCommWait(id, "cd", 50), -1);
  ASSERT_FALSE(waits.empty());
  for (const int ms : waits) {
    EXPECT_GT(ms, 0);
    EXPECT_LE(ms, 50);
  }
  devices.CloseComm(id);
}

TEST_F(HeldLine, ClosingDropsWhatWaitsAndTheNextOpenStartsEmpty) {
  Hold();
  ASSERT_EQ(devices.WriteComm(id_, "lost"), 4);
  ASSERT_EQ(devices.CloseComm(id_), 0);
  EXPECT_EQ(devices.TransmitComm(id_), kCommBadId);
  TCommOutState state;
  EXPECT_EQ(devices.GetCommOutState(id_, state), kCommBadId);
  EXPECT_EQ(devices.SetCommOutHandler(id_, [] {}), kCommBadId);
  std::string detail;
  id_ = devices.OpenComm(master_.SlavePath(), 4096, 128, &detail);
  ASSERT_GE(id_, 0) << detail;
  EXPECT_EQ(Out().Waiting, 0u);
  EXPECT_EQ(Out().Taken, 0u);
  EXPECT_EQ(Out().Refused, 0u);
  // Opening again set raw mode, so the line moves.
  EXPECT_EQ(devices.WriteComm(id_, "new"), 3);
  EXPECT_EQ(Take(), "new");
}

TEST_F(HeldLine, AHungUpLineFailsTheWritesAndKeepsWhatWaits) {
  Hold();
  ASSERT_EQ(devices.WriteComm(id_, "ab"), 2);
  master_.Close();
  EXPECT_EQ(devices.TransmitComm(id_), -1);
  EXPECT_TRUE(devices.GetCommError(id_, nullptr) & kCeHangUp);
  EXPECT_EQ(devices.WriteComm(id_, "c"), -1);
  EXPECT_EQ(Out().Waiting, 2u);
}

TEST_F(HeldLine, AReadOfNulBytesOnlyTellsThatBytesArrived) {
  TCommSettings s;
  ASSERT_EQ(devices.GetCommState(id_, s), 0);
  s.fNull = true;
  ASSERT_EQ(devices.SetCommState(s), 0);
  const std::string nuls(5, '\0');
  ASSERT_TRUE(master_.Send(nuls));
  pollfd p{devices.CommReadyFd(id_), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, test::kEventDeadlineMs), 1);
  std::vector<uint8_t> buf(64);
  int arrived = -1;
  EXPECT_EQ(devices.ReadComm(id_, buf, &arrived), 0);
  EXPECT_EQ(arrived, 5);
  EXPECT_EQ(devices.CommBytesRead(id_), 5u) << "the dropped bytes were read";
  EXPECT_EQ(devices.GetCommError(id_, nullptr), 0);
  EXPECT_FALSE(devices.CommHungUp(id_));
  EXPECT_EQ(devices.ReadComm(id_, buf, &arrived), 0);
  EXPECT_EQ(arrived, 0) << "nothing came";
  ASSERT_TRUE(master_.Send("ab"));
  EXPECT_EQ(test::ReadCommUntil(devices, id_, 2).bytes, "ab");
  EXPECT_EQ(devices.CommBytesRead(id_), 7u);
  EXPECT_EQ(devices.ReadComm(kCommBadId, buf, &arrived), kCommBadId);
  EXPECT_EQ(arrived, 0);
  EXPECT_EQ(devices.CommBytesRead(kCommBadId), 0u);
}

}  // namespace
}  // namespace marlix
