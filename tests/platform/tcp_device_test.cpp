// The TCP device against a listener of the test's own on the loopback interface.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "comm.h"
#include "comm_devices.h"
#include "loopback_listener.h"
#include "read_until.h"
#include "tcp_device.h"
#include "tty_device.h"

namespace marlix {
namespace {

using test::Listener;
using test::ReadCommUntil;
using test::ReceiveAll;

// Each host gets its own listener and its own device id, closed before the next pass, so bytes
// left over from the address pass cannot satisfy the name pass.
TEST(TcpDevice, CarriesBytesBothWaysByAddressAndByName) {
  TCommDevices devices;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    Listener board;
    ASSERT_TRUE(board.Ok());
    std::string detail;
    const int16_t id = devices.OpenComm("tcp:" + std::string(host) + ":" + board.Port(), 4096, 128, &detail);
    ASSERT_GE(id, 0) << detail;
    const UniqueFd peer = board.Accept();
    ASSERT_TRUE(peer.Valid());

    // The length is given because the text holds a NUL: built from the pointer alone, the string
    // would end after R. The seven bytes are R, NUL, P, 1, CR, LF and 0xFF, and a raw connection
    // must pass each of them on as it is, 0xFF included.
    const std::string toBoard("R\0P1\r\n\xff", 7);
    EXPECT_EQ(devices.WriteComm(id, toBoard), static_cast<int>(toBoard.size()));
    EXPECT_EQ(ReceiveAll(peer.Get(), toBoard.size()), toBoard);

    // Ten bytes, seven letters, CR, LF and 0x80, the last to catch a path that drops or
    // sign-extends the high bit.
    const std::string fromBoard("monitor\r\n\x80", 10);
    ASSERT_EQ(::send(peer.Get(), fromBoard.data(), fromBoard.size(), 0),
              static_cast<ssize_t>(fromBoard.size()));
    // TCP may deliver the ten bytes in several pieces, so one ReadComm would not do; the helper
    // polls and appends until it has them all.
    EXPECT_EQ(ReadCommUntil(devices, id, fromBoard.size()).bytes, fromBoard);

    std::array<uint8_t, 16> buf{};
    // An open connection with nothing waiting reads as 0, which keeps it apart from the -1 of a
    // hang-up, and the read returns instead of blocking.
    EXPECT_EQ(devices.ReadComm(id, buf), 0) << "nothing more came";
    EXPECT_EQ(devices.GetCommError(id, nullptr), 0);
    devices.CloseComm(id);
  }
}

// The brackets keep the colons of the address apart from the one before the port. A machine
// without IPv6 loopback skips the test, since its listener cannot be set up there.
TEST(TcpDevice, ConnectsToABracketedIpv6Address) {
  TCommDevices devices;
  Listener board(true);
  if (!board.Ok()) GTEST_SKIP() << "no IPv6 loopback here";
  std::string detail;
  const int16_t id = devices.OpenComm("tcp:[::1]:" + board.Port(), 4096, 128, &detail);
  ASSERT_GE(id, 0) << detail;
  const UniqueFd peer = board.Accept();
  ASSERT_TRUE(peer.Valid());
  EXPECT_EQ(devices.WriteComm(id, "H"), 1);
  EXPECT_EQ(ReceiveAll(peer.Get(), 1), "H");
  devices.CloseComm(id);
}

TEST(TcpDevice, PeerCloseIsAHangUpAfterWhatItSentIsRead) {
  TCommDevices devices;
  Listener board;
  ASSERT_TRUE(board.Ok());
  std::string detail;
  const int16_t id = devices.OpenComm("tcp:127.0.0.1:" + board.Port(), 4096, 128, &detail);
  ASSERT_GE(id, 0) << detail;
  {
    // The descriptor closes at the end of this block, so the close follows the three bytes in the
    // stream and the device still has both ahead of it when reading starts.
    const UniqueFd peer = board.Accept();
    ASSERT_TRUE(peer.Valid());
    ASSERT_EQ(::send(peer.Get(), "bye", 3, 0), 3);
  }
  // After "bye" the size is 3, still below 4, so the loop reads again, gets -1 and stops with the
  // three bytes kept.
  const auto got = ReadCommUntil(devices, id, 4);  // one more than was sent: the read runs into the close
  EXPECT_EQ(got.bytes, "bye");
  EXPECT_EQ(got.lastResult, -1);
  TCommStatus status;
  // The flag has to be in the returned value and in the status filled by the same call.
  EXPECT_TRUE(devices.GetCommError(id, &status) & kCeHangUp);
  EXPECT_TRUE(status.Errors & kCeHangUp);
  devices.CloseComm(id);
}

TEST(TcpDevice, ARawPortHasNoModemLinesAndSaysWhy) {
  TCommDevices devices;
  Listener board;
  ASSERT_TRUE(board.Ok());
  std::string detail;
  const int16_t id = devices.OpenComm("tcp:127.0.0.1:" + board.Port(), 4096, 128, &detail);
  ASSERT_GE(id, 0) << detail;
  // A reason that is not empty means there are no modem lines; callers can show it, so its wording
  // is checked in full.
  EXPECT_EQ(devices.CommModemMissing(id),
            "a raw tcp: connection carries bytes only: its modem lines and break stay on the server");
  // GetCommModem otherwise returns a mask of lines, so -1 tells "no lines" from "all lines down",
  // which would be 0.
  EXPECT_EQ(devices.GetCommModem(id), -1);
  EXPECT_EQ(devices.SetCommModem(id, kModemDtr, 0), -1);
  EXPECT_EQ(devices.SendCommBreak(id, 250), -1);
  devices.CloseComm(id);
}

TEST(TcpDevice, PollSaysHungUpOnceThePeerClosedAndNothingWaits) {
  TCommDevices devices;
  Listener board;
  ASSERT_TRUE(board.Ok());
  std::string detail;
  const int16_t id = devices.OpenComm("tcp:127.0.0.1:" + board.Port(), 4096, 128, &detail);
  ASSERT_GE(id, 0) << detail;
  {
    const UniqueFd peer = board.Accept();
    ASSERT_TRUE(peer.Valid());
    // Checked while the peer is still open, so that the later true can only come from the close.
    EXPECT_FALSE(devices.CommHungUp(id));
    ASSERT_EQ(::send(peer.Get(), "bye", 3, 0), 3);
  }
  // Asking for exactly three bytes lets the helper stop without a further read that fails, so it
  // is CommHungUp that has to find the close.
  const auto got = ReadCommUntil(devices, id, 3);
  EXPECT_EQ(got.bytes, "bye");
  EXPECT_TRUE(devices.CommHungUp(id));
  devices.CloseComm(id);
}

TEST(TcpDevice, RefusedConnectionIsNotFound) {
  TCommDevices devices;
  Listener gone;
  ASSERT_TRUE(gone.Ok());
  // The port is taken before the close; having just been bound by this test, it is a number on
  // which nothing else is likely to listen.
  const std::string port = gone.Port();
  gone.Close();  // nobody listens on the port now
  std::string detail;
  // A refused connection and an unknown host share one result code, so only the detail text tells
  // them apart.
  EXPECT_EQ(devices.OpenComm("tcp:127.0.0.1:" + port, 4096, 128, &detail), kCommCannotOpen);
  EXPECT_NE(detail.find("connection refused"), std::string::npos)
      << detail;
}

TEST(TcpDevice, UnknownHostIsNotFound) {
  TCommDevices devices;
  std::string detail;
  // The .invalid top-level domain is reserved and never resolves, so the look-up fails with or
  // without a network.
  EXPECT_EQ(devices.OpenComm("tcp:no-such-host.invalid:2000", 4096, 128, &detail), kCommCannotOpen);
  EXPECT_NE(detail.find("host not found"), std::string::npos)
      << detail;
}

TEST(TcpDevice, SettingsAreCheckedAsOnATtyAndKept) {
  TCommDevices devices;
  Listener board;
  ASSERT_TRUE(board.Ok());
  int error = 0;
  std::string detail;
  // The device is opened directly, without an id, so that Configure and Current are called on it
  // with nothing in between.
  const auto device = OpenTcpDevice("127.0.0.1:" + board.Port(), TTcpDial{}, &error, &detail);
  ASSERT_TRUE(device) << detail;

  // Values that differ from the refused ones below in rate, data bits and parity, so that a
  // refused call that stored anything would show at the end.
  TCommSettings s;
  s.BaudRate = 19200;
  s.ByteSize = 7;
  s.Parity = 2;
  s.StopBits = 2;
  ASSERT_EQ(device->Configure(s, nullptr), 0);
  // Each row has one thing wrong: a rate of 0, 9 data bits, parity 7, and stop value 1, one and a
  // half stop bits, with 8 data bits. Rate and data bits have codes of their own; the other two
  // share the general refusal.
  const struct {
    uint32_t rate;
    uint8_t bits, parity, stop;
    int code;
  } refused[] = {{0, 8, 0, 0, kCommBadBaudRate}, {9600, 9, 0, 0, kCommBadByteSize},
                 {9600, 8, 7, 0, kCommSettingsRefused}, {9600, 8, 0, 1, kCommSettingsRefused}};
  for (const auto& r : refused) {
    TCommSettings bad;
    bad.BaudRate = r.rate;
    bad.ByteSize = r.bits;
    bad.Parity = r.parity;
    bad.StopBits = r.stop;
    EXPECT_EQ(device->Configure(bad, nullptr), r.code);
  }
  // Four refusals later the first settings must still stand: Configure checks before it stores.
  const TCommSettings now = device->Current();
  EXPECT_EQ(now.BaudRate, 19200u);
  EXPECT_EQ(now.ByteSize, 7);
  EXPECT_EQ(now.Parity, 2);
  EXPECT_EQ(now.StopBits, 2);
}

struct HostPortCase {
  const char* text;
  const char* host;    // nullptr: refused
  const char* port;    // or, when refused, a fragment of the reason
};

// The edges of the port range are here: 65535 is taken, 0 and 65536 are not, and a twenty-digit
// number must be refused rather than wrap into range. "0080" comes back as "80", so the port is
// normalised, not copied. "::1:2000" is refused because without brackets the port cannot be told
// from the address.
TEST(SplitHostPort, AcceptsNamesAddressesAndBracketedIpv6Only) {
  TCommDevices devices;
  const HostPortCase cases[] = {
      {"127.0.0.1:2000", "127.0.0.1", "2000"},
      {"board.lab:23", "board.lab", "23"},
      {"[::1]:3001", "::1", "3001"},
      {"[fe80::1%eth0]:65535", "fe80::1%eth0", "65535"},
      {"host:0080", "host", "80"},
      {"", nullptr, "no host"},
      {"host", nullptr, "missing ':PORT'"},
      {"host:", nullptr, "port must be"},
      {":2000", nullptr, "missing host"},
      {"host:0", nullptr, "port must be"},
      {"host:65536", nullptr, "port must be"},
      {"host:99999999999999999999", nullptr, "port must be"},
      {"host:20x0", nullptr, "port must be"},
      {"host:-1", nullptr, "port must be"},
      {"::1:2000", nullptr, "in brackets"},
      {"[::1]2000", nullptr, "missing ':PORT'"},
      {"[::1", nullptr, "missing ']'"},
      {"[]:2000", nullptr, "missing host"},
  };
  for (const HostPortCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The preset text shows whether a refused name has written to the host output.
    std::string host = "unchanged", port = "unchanged", reason;
    const bool ok = SplitHostPort(c.text, host, port, &reason);
    EXPECT_EQ(ok, c.host != nullptr);
    if (c.host) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    } else {
      // In a refused row the port field holds part of the expected reason.
      EXPECT_NE(reason.find(c.port), std::string::npos) << reason;
      EXPECT_EQ(host, "unchanged");
    }
  }
}

TEST(TcpDevice, BadSyntaxIsNotFoundWithTheReason) {
  TCommDevices devices;
  std::string detail;
  // The reason is prefixed with the full name as the caller gave it, scheme included.
  EXPECT_EQ(devices.OpenComm("tcp:board", 4096, 128, &detail), kCommCannotOpen);
  EXPECT_NE(detail.find("tcp:board: missing ':PORT'"), std::string::npos)
      << detail;
}

}  // namespace
}  // namespace marlix
