// The SIM device: which settings it takes, what goes to the emulator and to the pty, and that
// closing it leaves nothing running.

#include "sim_device.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "comm_devices.h"
#include "line_settings.h"
#include "named_case.h"
#include "thread_list.h"

namespace marlix {
namespace {

// Builds settings from the numeric codes that the cases below use: Settings(300, 5, 4, 1) is 300
// baud, 5 data bits, space parity and 1.5 stop bits. Parity runs 0 to 4 as none, odd, even, mark,
// space; stop codes 0, 1 and 2 mean 1, 1.5 and 2 bits.
TCommSettings Settings(uint32_t baud, uint8_t bits, uint8_t parity, uint8_t stop) {
  TCommSettings s = test::LineSettings(baud, bits, parity, stop);
  s.fNull = true;
  return s;
}

// Compares only rate and framing. Flow and fNull are left out, so a test that cares about flow
// control has to check it separately, as SimFlow does.
bool SameLine(const TLineSettings& a, const TLineSettings& b) {
  return a.BaudRate == b.BaudRate && a.ByteSize == b.ByteSize && a.Parity == b.Parity && a.StopBits == b.StopBits;
}

std::string Line(const TLineSettings& s) { return CommSettingsText(s); }

class SimDeviceTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests use device_ and sim_
  // without null checks.
  void SetUp() override {
    int error = 0;
    std::string detail;
    device_ = OpenSimDevice(&error, &detail);
    ASSERT_NE(device_, nullptr) << error << " " << detail;
    sim_ = dynamic_cast<SimDevice*>(device_.get());
    ASSERT_NE(sim_, nullptr);
  }
  std::unique_ptr<CommDevice> device_;
  // The same object as device_, borrowed for the calls that CommDevice does not offer; it is valid
  // only while device_ owns the device.
  SimDevice* sim_ = nullptr;
};

TEST_F(SimDeviceTest, StartsAt9600EightNoneOne) {
  EXPECT_EQ(Line(device_->Current()), "9600 8N1");
  EXPECT_EQ(Line(sim_->EmulatorSettings()), "9600 8N1");
}


class SimAccepts : public SimDeviceTest, public ::testing::WithParamInterface<test::Named<TCommSettings>> {};

TEST_P(SimAccepts, FullSettingsToTheEmulatorRateAndRawEightBitsToThePty) {
  const TCommSettings& s = GetParam().value;
  ASSERT_EQ(device_->Configure(s, nullptr), 0);
  EXPECT_TRUE(SameLine(device_->Current(), s)) << Line(device_->Current());
  EXPECT_TRUE(SameLine(sim_->EmulatorSettings(), s)) << Line(sim_->EmulatorSettings());

  // Terminal settings belong to the pty and not to a descriptor, so a second open of the slave
  // reads what the device set. O_NOCTTY keeps it from becoming the test's controlling terminal.
  const int fd = open(sim_->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  close(fd);
  // For 1200_7E2 the emulator holds 7 bits, even parity and 2 stop bits, while the pty must still
  // show CS8 with PARENB and CSTOPB clear.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
  // Line editing, echo, signal characters or output processing would alter or swallow bytes on
  // their way through the pty.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

// Together the cases cover 5 to 8 data bits and every parity and stop code. The 1.5 stop bits come
// with 5 data bits, since SimRefuses expects them to be refused with 8.
INSTANTIATE_TEST_SUITE_P(E2e, SimAccepts,
                         ::testing::Values(test::Named<TCommSettings>{"1200_7E2", Settings(1200, 7, 2, 2)},
                                           test::Named<TCommSettings>{"115200_8O1", Settings(115200, 8, 1, 0)},
                                           test::Named<TCommSettings>{"300_5S1_5", Settings(300, 5, 4, 1)},
                                           test::Named<TCommSettings>{"250000_6M2", Settings(250000, 6, 3, 2)},
                                           test::Named<TCommSettings>{"9600_8N1", Settings(9600, 8, 0, 0)}),
                         test::CaseName());

struct RefuseCase : test::NamedCase {
  TCommSettings settings;
  int result;
};

class SimRefuses : public SimDeviceTest, public ::testing::WithParamInterface<RefuseCase> {};

TEST_P(SimRefuses, AsASerialPortWouldAndKeepsWhatItHad) {
  // 2400 7O1 differs from the opening 9600 8N1, so a refusal that fell back to the defaults would
  // fail the comparisons below.
  const TCommSettings before = Settings(2400, 7, 1, 0);
  ASSERT_EQ(device_->Configure(before, nullptr), 0);
  EXPECT_EQ(device_->Configure(GetParam().settings, nullptr), GetParam().result);
  EXPECT_TRUE(SameLine(device_->Current(), before)) << Line(device_->Current());
  EXPECT_TRUE(SameLine(sim_->EmulatorSettings(), before)) << Line(sim_->EmulatorSettings());
}

// The data sizes 4 and 9 lie just outside the accepted 5 to 8, and parity 5 and stop code 3 are
// one past the last valid code. In the last case each value is valid alone and only the
// combination is refused.
INSTANTIATE_TEST_SUITE_P(E2e, SimRefuses,
                         ::testing::Values(RefuseCase{"RateZero", Settings(0, 8, 0, 0), kCommBadBaudRate},
                                           RefuseCase{"NineDataBits", Settings(9600, 9, 0, 0), kCommBadByteSize},
                                           RefuseCase{"FourDataBits", Settings(9600, 4, 0, 0), kCommBadByteSize},
                                           RefuseCase{"ParityCode5", Settings(9600, 8, 5, 0), kCommSettingsRefused},
                                           RefuseCase{"StopBitCode3", Settings(9600, 8, 0, 3), kCommSettingsRefused},
                                           RefuseCase{"OneAndAHalfWithEightBits", Settings(9600, 8, 0, 1), kCommSettingsRefused}),
                         test::CaseName());

// XON/XOFF goes to the pseudo-terminal, where the kernel carries it; RTS/CTS is taken as asked
// and changes nothing there, since a pseudo-terminal has no such lines and the emulator never
// holds the line off.
struct SimFlowCase : test::NamedCase {
  TFlowControl flow;
  tcflag_t iflag;  // IXON and IXOFF on the pty
};

class SimFlow : public SimDeviceTest, public ::testing::WithParamInterface<SimFlowCase> {};

TEST_P(SimFlow, IsTakenAsAskedAndOnlyXonXoffReachesThePty) {
  TCommSettings s = Settings(19200, 7, 2, 0);
  s.Flow = GetParam().flow;
  std::string detail;
  ASSERT_EQ(device_->Configure(s, &detail), 0) << detail;
  EXPECT_EQ(device_->Current().Flow, GetParam().flow);
  EXPECT_EQ(Line(device_->Current()), Line(s));
  EXPECT_TRUE(SameLine(sim_->EmulatorSettings(), s)) << "the framing still goes to the emulator";

  const int fd = open(sim_->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  close(fd);
  // The masked bits are compared for equality, so the None and RtsCts cases also prove that both
  // XON/XOFF flags are off.
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), GetParam().iflag);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
}

INSTANTIATE_TEST_SUITE_P(E2e, SimFlow,
                         ::testing::Values(SimFlowCase{"None", TFlowControl::None, 0},
                                           SimFlowCase{"RtsCts", TFlowControl::RtsCts, 0},
                                           SimFlowCase{"XonXoff", TFlowControl::XonXoff, IXON | IXOFF}),
                         test::CaseName());

// Uses no fixture, because SimDeviceTest would already have opened a device, and its thread would
// be counted in the snapshot taken first.
TEST(SimDevice, ClosingLeavesNoThreadBehind) {
  const std::set<std::string> before = test::Threads();
  int error = 0;
  auto device = OpenSimDevice(&error, nullptr);
  ASSERT_NE(device, nullptr) << error;
  EXPECT_EQ(test::ThreadsRunningSince(before).size(), 1u) << "the emulator runs on a thread of its own";
  // Destroying the device is what closes it; no separate stop call comes first.
  device.reset();
  EXPECT_EQ(test::ThreadsRunningSince(before), std::set<std::string>{}) << "still running after close";
}

}  // namespace
}  // namespace marlix
