#include "board_link.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "comm.h"
#include "ini_table.h"
#include "recording_desktop.h"
#include "scripted_device.h"

namespace marlix {
namespace {

using test::RecordingDesktop;
using test::ScriptedDevice;
using test::ScriptedPort;
using test::TimedWrite;
using test::VirtualClockScope;

struct WaitCase {
  int16_t n;
  uint32_t ticksLater;
};

TEST(WaitTicks, EndsAtTheNextPlusNthBoundary) {
  for (const WaitCase c : {WaitCase{0, 1}, WaitCase{1, 2}, WaitCase{2, 3}, WaitCase{3, 4}, WaitCase{5, 6},
                           WaitCase{-1, 0}, WaitCase{-32768, 0}}) {
    VirtualClockScope scope(1000);
    WaitTicks(c.n);
    EXPECT_EQ(scope.clock.Now(), 1000 + c.ticksLater) << "n = " << c.n;
  }
}

TEST(WaitTicks, CountsAcrossTheWrapOfTheTickCounter) {
  VirtualClockScope scope(0xFFFFFFFEu);
  WaitTicks(3);
  EXPECT_EQ(scope.clock.Now(), 2u);
}

class Handshake : public ::testing::Test {
 protected:
  void SetUp() override { CommId = port.id(); }
  void TearDown() override { CommId = -1; }

  // The monitor answers "R" with its prompt one tick later.
  void AnswerR() {
    port->onWrite = [](ScriptedDevice& device, const std::string& written) {
      if (written == "R") device.Feed("R\r\nMarlix> ", Ticks().Now() + 1);
    };
  }

  VirtualClockScope clock{100};
  RecordingDesktop desktop;
  ScriptedPort port;
};

TEST_F(Handshake, SendsRThenPThenTheDigitOnTheirTicks) {
  AnswerR();
  EXPECT_EQ(SelectBoardProgram(nullptr, '1', CommId), 0);
  const std::vector<TimedWrite> expected{{100, "R"}, {106, "P"}, {110, "1"}};
  EXPECT_EQ(port->writes, expected);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(Handshake, ReportsSilenceAndSendsNothingMore) {
  const int ownerTag = 0;
  EXPECT_EQ(SelectBoardProgram(&ownerTag, '8', CommId), -1);
  EXPECT_EQ(port->Written(), "R");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].owner, &ownerTag);
  EXPECT_EQ(desktop.messages[0].text, "Marlix not responding.\n\rCheck serial connection.");
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
}

TEST_F(Handshake, BytesWaitingBeforeTheRCountAsTheAnswer) {
  port->Feed("stale text");
  EXPECT_EQ(SelectBoardProgram(nullptr, '2', CommId), 0);
  EXPECT_EQ(port->Written(), "RP2");
}

TEST_F(Handshake, AnAnswerLongerThanOneReadIsLeftForTheNextReaders) {
  port->Feed(std::string(9000, 'x'));
  EXPECT_EQ(SelectBoardProgram(nullptr, '3', CommId), 0);
  // Two drains of 4000 bytes each; the rest waits for whoever reads next.
  std::vector<uint8_t> rest(5000);
  EXPECT_EQ(ReadComm(CommId, rest), 1000);
}

TEST_F(Handshake, WithNoPortOpenSaysNotResponding) {
  CommId = -1;
  EXPECT_EQ(SelectBoardProgram(nullptr, '8', CommId), -1);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(port->reads, 0);
}

TEST_F(Handshake, TheDrainAfterTheDigitDoesNotWait) {
  AnswerR();
  SelectBoardProgram(nullptr, '1', CommId);
  EXPECT_EQ(clock.clock.Now(), 110u);
}

TEST(DrainComm, ClearsTheErrorStateWhenNothingCame) {
  ScriptedPort port;
  CommId = port.id();
  DrainComm();
  EXPECT_EQ(port->reads, 1);
  EXPECT_EQ(port->errorReads, 1);
  port->Feed("abc");
  DrainComm();
  EXPECT_EQ(port->errorReads, 1);
  EXPECT_EQ(RxBuffer[0], 'a');
  CommId = -1;
  DrainComm();
  EXPECT_EQ(port->reads, 2);
}

TEST(ConfigNumber, ReadsTheLeadingDecimalNumber) {
  struct Case {
    const char* text;
    long value;
  };
  for (const Case c : {Case{"9600", 9600}, Case{"  115200", 115200}, Case{"+7", 7}, Case{"-3", -3},
                       Case{"12abc", 12}, Case{"BadValue", 0}, Case{"", 0}, Case{"921600", 921600},
                       Case{"99999999999999999999999", LONG_MAX}}) {
    EXPECT_EQ(ConfigNumber(c.text), c.value) << c.text;
  }
}

// A pseudo-terminal stands in for the serial adapter: opening and configuring run the real
// tty path.
class PortSetUp : public ::testing::Test {
 protected:
  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = ptsname(master);
  }
  void TearDown() override {
    CloseBoardPort();
    close(master);
  }
  RecordingDesktop desktop;
  int master = -1;
  std::string slave;
};

TEST_F(PortSetUp, OpensAndConfiguresTheNamedDevice) {
  const TIniTable table = TIniTable::FromText("CommPort=" + slave +
                                              "\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  OpenBoardPort(table, nullptr);
  ASSERT_GE(CommId, 0);
  EXPECT_TRUE(desktop.messages.empty());
  TCommSettings settings;
  ASSERT_EQ(GetCommState(CommId, settings), 0);
  EXPECT_EQ(settings.BaudRate, 115200u);  // the whole number, not its low 16 bits
  EXPECT_EQ(settings.ByteSize, 8);
  EXPECT_TRUE(settings.fNull);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Connected: " + slave + " 115200 8N1");
}

TEST_F(PortSetUp, MissingBaudRateIsRefusedAndReported) {
  const TIniTable table = TIniTable::FromText("CommPort=" + slave + "\nBitsPerWord=8\n");
  const int ownerTag = 0;
  OpenBoardPort(table, &ownerTag);
  EXPECT_GE(CommId, 0);  // the port stays open with the settings it had
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].owner, &ownerTag);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  EXPECT_EQ(desktop.messages[0].caption, "Comm Error");
  EXPECT_EQ(desktop.messages[0].style, kMbIconStop);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_NE(desktop.status.back().find("Not connected: " + slave), std::string::npos);
}

TEST(PortSetUpFailure, MissingDeviceIsReportedWithTheReason) {
  RecordingDesktop desktop;
  OpenBoardPort(TIniTable::FromText("CommPort=/dev/marlix-no-such-port\nBaudRate=9600\n"), nullptr);
  EXPECT_LT(CommId, 0);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back().rfind("Not connected: /dev/marlix-no-such-port (not found", 0), 0u)
      << desktop.status.back();
  CloseBoardPort();
}

TEST(PortSetUpFailure, NoConfigurationAsksForAPortCalledBadValue) {
  RecordingDesktop desktop;
  OpenBoardPort(TIniTable::FromText(""), nullptr);
  EXPECT_LT(CommId, 0);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].caption, "Comm Error");
  CloseBoardPort();
}

}  // namespace
}  // namespace marlix
