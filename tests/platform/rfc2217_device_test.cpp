// The rfc2217 device against a scripted telnet server of the test's own on loopback: the exact
// bytes it sends for the settings, DTR, RTS and break, what it makes of the server's answers
// and notices, and data with 0xFF in it both ways.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "comm.h"
#include "comm_opening.h"
#include "deadline.h"
#include "loopback_listener.h"
#include "named_case.h"
#include "read_until.h"
#include "rfc2217_device.h"
#include "tty_device.h"

namespace marlix {
namespace {

using namespace std::chrono_literals;
using test::CaseName;
using test::Listener;
using test::NamedCase;
using test::ReceiveAll;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

/** IAC SB COM-PORT-OPTION command value... IAC SE, as sent (no 0xFF in these values). */
std::string Sub(std::initializer_list<int> commandAndValue) {
  return Bytes({255, 250, 44}) + Bytes(commandAndValue) + Bytes({255, 240});
}

// What the device sends as it opens: BINARY and SUPPRESS-GO-AHEAD both ways, WILL COM-PORT,
// and the modem state mask 0xFF, doubled.
const std::string kOpening = Bytes({255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 251, 44}) +
                             Bytes({255, 250, 44, 11, 255, 255, 255, 240});
const std::string kAgree = Bytes({255, 253, 44});

/** A device on a connection to a listener of the test's, with the server's end of it. */
class Rfc2217Rig {
 public:
  explicit Rfc2217Rig(int answerWaitMs = 0) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(listener_.Port())));
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    ::fcntl(fd.Get(), F_SETFL, O_NONBLOCK);
    client_ = fd.Get();
    auto device = Rfc2217DeviceOn(std::move(fd), {answerWaitMs, [this] { return now_; }});
    device_ = device.get();
    id_ = devices_.AttachCommDevice(std::move(device));
    server_ = listener_.Accept();
  }

  bool Ok() const { return id_ >= 0 && server_.Valid(); }
  TCommDevices& Devices() { return devices_; }
  CommDevice& Device() { return *device_; }
  int16_t Id() const { return id_; }
  void Advance(std::chrono::milliseconds ms) { now_ += ms; }

  /** The next count bytes the server got (fewer when no more came by the deadline). */
  std::string Got(size_t count) {
    std::string out;
    char buf[1024];
    while (out.size() < count) {
      pollfd p{server_.Get(), POLLIN, 0};
      if (::poll(&p, 1, test::kEventDeadlineMs) <= 0) break;
      const ssize_t n = ::recv(server_.Get(), buf, std::min(sizeof buf, count - out.size()), 0);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  /** Expects the server to get these bytes next. */
  void Expect(const std::string& bytes) { EXPECT_EQ(Got(bytes.size()), bytes); }
  /** What the server has got, once something has come. */
  std::string GotSome() {
    pollfd p{server_.Get(), POLLIN, 0};
    ::poll(&p, 1, test::kEventDeadlineMs);
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(server_.Get(), buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  /** The server sends bytes, and they are waited for on the device's side before it goes on, so
      that a device that only looks at what is there sees them. */
  void Say(const std::string& bytes) {
    int waiting = 0;
    ::ioctl(client_, FIONREAD, &waiting);
    ASSERT_EQ(::send(server_.Get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    int lowWater = static_cast<int>(bytes.size()) + waiting;
    ::setsockopt(client_, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    pollfd p{client_, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, test::kEventDeadlineMs), 1);
    lowWater = 1;
    ::setsockopt(client_, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
  }
  /** Reads the device until the server's bytes are taken: what came as data. */
  std::string ReadAll() {
    std::string out;
    std::array<uint8_t, 256> buf{};
    for (;;) {
      pollfd p{client_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return out;
      const int n = devices_.ReadComm(id_, buf);
      if (n < 0) return out;
      out.append(buf.begin(), buf.begin() + n);
    }
  }

 private:
  Listener listener_;
  TCommDevices devices_;
  CommDevice* device_ = nullptr;
  int16_t id_ = -1;
  int client_ = -1;
  UniqueFd server_;
  std::chrono::steady_clock::time_point now_{};
};

TCommSettings Settings(uint32_t baud, uint8_t bits, uint8_t parity, uint8_t stop, TFlowControl flow = TFlowControl::None) {
  TCommSettings s;
  s.BaudRate = baud;
  s.ByteSize = bits;
  s.Parity = parity;
  s.StopBits = stop;
  s.Flow = flow;
  return s;
}

TEST(Rfc2217Device, OpensTheSessionThenSendsTheSettingsAndTakesTheAnswers) {
  Rfc2217Rig rig;
  ASSERT_TRUE(rig.Ok());
  EXPECT_EQ(rig.Got(kOpening.size()), kOpening);

  // Data before and after the answers stays for the reads: the answers are looked at, not read.
  const std::string answers = Sub({101, 0, 0, 0x4b, 0}) + Sub({102, 7}) + Sub({103, 3}) + Sub({104, 1}) + Sub({105, 3});
  rig.Say("AB" + kAgree + answers + "CD");
  std::string detail;
  ASSERT_EQ(rig.Device().Configure(Settings(19200, 7, 2, 0, TFlowControl::RtsCts), &detail), 0) << detail;
  rig.Expect(Sub({1, 0, 0, 0x4b, 0}) + Sub({2, 7}) + Sub({3, 3}) + Sub({4, 1}) + Sub({5, 3}));
  const TCommSettings now = rig.Device().Current();
  EXPECT_EQ(static_cast<TLineSettings>(now), static_cast<TLineSettings>(Settings(19200, 7, 2, 0, TFlowControl::RtsCts)));
  EXPECT_EQ(rig.ReadAll(), "ABCD");

  // The next settings are matched with their own answers, not the ones read before.
  rig.Say(Sub({101, 0, 0, 0x25, 0x80}) + Sub({102, 8}) + Sub({103, 1}) + Sub({104, 2}) + Sub({105, 2}));
  ASSERT_EQ(rig.Device().Configure(Settings(9600, 8, 0, 2, TFlowControl::XonXoff), &detail), 0) << detail;
  rig.Expect(Sub({1, 0, 0, 0x25, 0x80}) + Sub({2, 8}) + Sub({3, 1}) + Sub({4, 2}) + Sub({5, 2}));
  EXPECT_EQ(CommSettingsText(rig.Device().Current()), "9600 8N2 XON/XOFF");
  EXPECT_EQ(rig.Device().Current().Flow, TFlowControl::XonXoff);
}

TEST(Rfc2217Device, ARateWithAnFfByteGoesOutDoubled) {
  Rfc2217Rig rig;
  ASSERT_TRUE(rig.Ok());
  rig.Got(kOpening.size());
  rig.Say(kAgree);
  std::string detail;
  ASSERT_EQ(rig.Device().Configure(Settings(0xff00, 8, 0, 0), &detail), 0) << detail;
  rig.Expect(Bytes({255, 250, 44, 1, 0, 0, 255, 255, 0, 255, 240}) + Bytes({255}));
}

struct RefusalCase : NamedCase {
  std::string server;  // what the server has said before the settings are sent
  TCommSettings asked;
  int result;
  std::string detail;
};

class Rfc2217Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Rfc2217Refusals, TellWhatTheServerDidNotTake) {
  const RefusalCase& c = GetParam();
  Rfc2217Rig rig;
  ASSERT_TRUE(rig.Ok());
  rig.Got(kOpening.size());
  if (!c.server.empty()) rig.Say(c.server);
  std::string detail;
  EXPECT_EQ(rig.Device().Configure(c.asked, &detail), c.result);
  EXPECT_EQ(detail, c.detail);
  const std::string sent = Sub({1, 0, 0, 0x4b, 0}) + Sub({2, 7}) + Sub({3, 3}) + Sub({4, 1}) + Sub({5, 1});
  if (c.result == 0 || c.detail.find("it set") != std::string::npos) {
    rig.Expect(sent);
  }
  if (c.detail.find("it set") != std::string::npos) {
    // The settings the line had are asked for again, so that the refusal leaves it as it was.
    rig.Expect(Sub({1, 0, 0, 0x25, 0x80}) + Sub({2, 8}) + Sub({3, 1}) + Sub({4, 1}) + Sub({5, 1}));
  }
}

const std::string kGood7E1 = Sub({101, 0, 0, 0x4b, 0}) + Sub({102, 7}) + Sub({103, 3}) + Sub({104, 1}) + Sub({105, 1});

INSTANTIATE_TEST_SUITE_P(
    Server, Rfc2217Refusals,
    ::testing::Values(
        RefusalCase{{"AllAnswered"}, kAgree + kGood7E1, Settings(19200, 7, 2, 0), 0, ""},
        RefusalCase{{"AgreedButNotAnswered"}, kAgree, Settings(19200, 7, 2, 0), 0, ""},
        RefusalCase{{"OtherDataBits"},
                    kAgree + Sub({101, 0, 0, 0x4b, 0}) + Sub({102, 8}) + Sub({103, 3}) + Sub({104, 1}) + Sub({105, 1}),
                    Settings(19200, 7, 2, 0), kCommSettingsRefused, "the server does not carry 7 data bits (it set 8)"},
        RefusalCase{{"OtherParity"},
                    kAgree + Sub({101, 0, 0, 0x4b, 0}) + Sub({102, 7}) + Sub({103, 1}) + Sub({104, 1}) + Sub({105, 1}),
                    Settings(19200, 7, 2, 0), kCommSettingsRefused,
                    "the server does not carry even parity (it set no parity)"},
        RefusalCase{{"RateRoundedByTheAdapter"},
                    kAgree + Sub({101, 0, 0, 0x4b, 0x1e}) + Sub({102, 7}) + Sub({103, 3}) + Sub({104, 1}) + Sub({105, 1}),
                    Settings(19200, 7, 2, 0), 0, ""},
        RefusalCase{{"OtherRate"},
                    kAgree + Sub({101, 0, 0, 0x25, 0x80}) + Sub({102, 7}) + Sub({103, 3}) + Sub({104, 1}) + Sub({105, 1}),
                    Settings(19200, 7, 2, 0), kCommSettingsRefused,
                    "the server cannot run the line at 19200 baud (it set 9600)"},
        RefusalCase{{"ComPortRefused"}, Bytes({255, 254, 44}), Settings(19200, 7, 2, 0), kCommSettingsRefused,
                    "the server does not take the telnet com-port option (serve the port with telnet(rfc2217))"},
        RefusalCase{{"NoTelnetAtAll"}, "", Settings(19200, 7, 2, 0), kCommSettingsRefused,
                    "the server did not answer the telnet com-port option in 0 ms (is the port served with "
                    "telnet(rfc2217)?)"},
        RefusalCase{{"BadSettingsNeverSent"}, kAgree, Settings(19200, 7, 2, 1), kCommSettingsRefused,
                    "one and a half stop bits need 5 data bits"}),
    CaseName());

TEST(Rfc2217Device, CarriesDataWithFfBytesUnchangedBothWays) {
  Rfc2217Rig rig;
  ASSERT_TRUE(rig.Ok());
  rig.Got(kOpening.size());
  const std::string toBoard("a\xff" "b\r\n\0\xff\xff", 8);
  EXPECT_EQ(rig.Devices().WriteComm(rig.Id(), toBoard), static_cast<int>(toBoard.size()));
  rig.Expect(Bytes({'a', 255, 255, 'b', 13, 10, 0, 255, 255, 255, 255}));

  rig.Say(kAgree + Bytes({'c', 255, 255, 'd', 255, 241, 'e', 13, 0}) + Sub({107, 0x30}) + Bytes({255, 255}));
  EXPECT_EQ(rig.ReadAll(), Bytes({'c', 255, 'd', 'e', 13, 0, 255}));
  EXPECT_EQ(rig.Devices().GetCommError(rig.Id(), nullptr), 0);
}

TEST(Rfc2217Device, AnFfByteThatTheSocketCutInTwoIsSentWhole) {
  // Blocks of 0xFF bytes written until the socket holds some back: each half of a doubled byte
  // that it did not take goes out before anything after it, so the server sees IAC IAC pairs
  // only. A loopback socket tends to take even amounts, so each block starts with one other byte
  // to put the cut inside a pair.
  Rfc2217Rig rig;
  ASSERT_TRUE(rig.Ok());
  rig.Got(kOpening.size());
  const std::string block = "a" + std::string(1000, '\xff');
  const std::string onWire = "a" + std::string(2000, '\xff');
  TCommOutState state;
  std::string expected;
  const test::Deadline deadline;
  do {
    ASSERT_EQ(rig.Devices().WriteComm(rig.Id(), block), static_cast<int>(block.size()));
    expected += onWire;
    rig.Devices().GetCommOutState(rig.Id(), state);
  } while (state.Waiting == 0 && !deadline.Passed());
  ASSERT_GT(state.Waiting, 0u);
  ASSERT_EQ(rig.Devices().WriteComm(rig.Id(), "end"), 3);
  expected += "end";
  std::string got;
  while (got.size() < expected.size() && !deadline.Passed()) {
    got += rig.GotSome();
    ASSERT_GE(rig.Devices().TransmitComm(rig.Id()), 0);
  }
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "first difference at byte " << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
}

TEST(Rfc2217Device, SetsDtrAndRtsAndTellsTheModemLinesAsTheServerLastToldThem) {
  Rfc2217Rig rig;
  ASSERT_TRUE(rig.Ok());
  rig.Got(kOpening.size());
  EXPECT_EQ(rig.Devices().CommModemMissing(rig.Id()), "");
  EXPECT_EQ(rig.Devices().GetCommModem(rig.Id()), kModemDtr | kModemRts) << "a port opened raises both";

  EXPECT_EQ(rig.Devices().SetCommModem(rig.Id(), kModemDtr | kModemRts, kModemRts), 0);
  rig.Expect(Sub({5, 9}) + Sub({5, 11}));
  EXPECT_EQ(rig.Devices().SetCommModem(rig.Id(), kModemDtr, kModemDtr), 0);
  rig.Expect(Sub({5, 8}));
  EXPECT_EQ(rig.Devices().GetCommModem(rig.Id()), kModemDtr | kModemRts);

  // CTS, DSR and DCD up (with their delta bits), then RI alone; and the server's answer that
  // RTS went down.
  rig.Say(kAgree + Sub({107, 0xb3}));
  EXPECT_EQ(rig.ReadAll(), "");
  EXPECT_EQ(rig.Devices().GetCommModem(rig.Id()), kModemCts | kModemDsr | kModemDcd | kModemDtr | kModemRts);
  rig.Say(Sub({107, 0x44}) + Sub({105, 12}));
  EXPECT_EQ(rig.ReadAll(), "");
  EXPECT_EQ(rig.Devices().GetCommModem(rig.Id()), kModemRi | kModemDtr);
}

TEST(Rfc2217Device, ABreakEndsAtTheFirstCallAfterItsTimeWithoutWaiting) {
  Rfc2217Rig rig;
  ASSERT_TRUE(rig.Ok());
  rig.Got(kOpening.size());
  ASSERT_EQ(rig.Devices().SendCommBreak(rig.Id(), 250), 0);
  rig.Expect(Sub({5, 5}));
  // Before its time, what is written goes out with the line still in break.
  rig.Advance(249ms);
  EXPECT_FALSE(rig.Devices().CommHungUp(rig.Id()));
  ASSERT_EQ(rig.Devices().WriteComm(rig.Id(), "x"), 1);
  rig.Expect("x");
  // The timer's hang-up check after its time ends it.
  rig.Advance(1ms);
  EXPECT_FALSE(rig.Devices().CommHungUp(rig.Id()));
  rig.Expect(Sub({5, 6}));
  ASSERT_EQ(rig.Devices().WriteComm(rig.Id(), "y"), 1);
  EXPECT_EQ(rig.Got(1), "y") << "BREAK OFF is sent once";

  // A break under way when the port closes is ended.
  ASSERT_EQ(rig.Devices().SendCommBreak(rig.Id(), 60000), 0);
  rig.Expect(Sub({5, 5}));
  rig.Devices().CloseComm(rig.Id());
  rig.Expect(Sub({5, 6}));
}

TEST(Rfc2217Device, AServerWithoutTheComPortHasNoModemLines) {
  Rfc2217Rig rig;
  ASSERT_TRUE(rig.Ok());
  rig.Got(kOpening.size());
  rig.Say(Bytes({255, 254, 44}));
  rig.ReadAll();
  EXPECT_NE(rig.Devices().CommModemMissing(rig.Id()), "");
  EXPECT_EQ(rig.Devices().GetCommModem(rig.Id()), -1);
  EXPECT_EQ(rig.Devices().SetCommModem(rig.Id(), kModemDtr, 0), -1);
  EXPECT_EQ(rig.Devices().SendCommBreak(rig.Id(), 100), -1);
}

TEST(Rfc2217Device, OpensByNameAndInTheBackgroundAndTellsFailuresByItsOwnName) {
  TCommDevices devices;
  {
    Listener board;
    ASSERT_TRUE(board.Ok());
    std::string detail;
    const int16_t id = devices.OpenComm("rfc2217:127.0.0.1:" + board.Port(), 4096, 128, &detail);
    ASSERT_GE(id, 0) << detail;
    const UniqueFd peer = board.Accept();
    EXPECT_EQ(ReceiveAll(peer.Get(), kOpening.size()), kOpening);
    devices.CloseComm(id);
  }
  {
    Listener board(true);
    if (board.Ok()) {
      TCommOpening opening(devices, "rfc2217:[::1]:" + board.Port(), 4096, 128);
      pollfd p{opening.ReadyFd(), POLLIN, 0};
      ASSERT_EQ(::poll(&p, 1, test::kEventDeadlineMs), 1);
      std::string detail;
      const int16_t id = opening.Finish(&detail);
      ASSERT_GE(id, 0) << detail;
      const UniqueFd peer = board.Accept();
      EXPECT_EQ(ReceiveAll(peer.Get(), kOpening.size()), kOpening);
      devices.CloseComm(id);
    }
  }
  Listener gone;
  const std::string port = gone.Port();
  gone.Close();
  std::string detail;
  EXPECT_EQ(devices.OpenComm("rfc2217:127.0.0.1:" + port, 4096, 128, &detail), kCommCannotOpen);
  EXPECT_EQ(detail, "rfc2217:127.0.0.1:" + port + ": connection refused");
  EXPECT_EQ(devices.OpenComm("rfc2217:board", 4096, 128, &detail), kCommCannotOpen);
  EXPECT_EQ(detail, "rfc2217:board: missing ':PORT' (expected HOST:PORT)");
}

}  // namespace
}  // namespace marlix
