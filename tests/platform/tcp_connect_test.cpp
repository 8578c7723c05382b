// A connection to a board server made in the background: the look-up asks a name server of the
// test's own, which answers only when the test lets it, and a server whose queue is full never
// takes the connection. The caller is free all along, and an attempt it gives up ends.

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "comm.h"
#include "loopback_listener.h"
#include "name_server.h"
#include "tcp_connect.h"

namespace marlix {
namespace {

// Waits for the next of: a question at the server, the attempt's end. True for a question.
bool NextIsQuestion(const test::NameServer& server, const TTcpConnect& attempt) {
  pollfd p[2] = {{server.Fd(), POLLIN, 0}, {attempt.ReadyFd(), POLLIN, 0}};
  while (::poll(p, 2, -1) < 0) {
  }
  return (p[1].revents & POLLIN) == 0;
}

TEST(TcpConnect, TheLookUpRunsInTheBackgroundAndALateAnswerIsConnectedTo) {
  test::NameServer server;
  ASSERT_TRUE(server.Ok());
  test::Listener board;
  ASSERT_TRUE(board.Ok());
  const auto returned = std::make_shared<std::atomic<bool>>(false);
  const TTcpDial dial{server.Lookup(returned)};

  TTcpConnect attempt("board.lab.example:" + board.Port(), dial);
  // The question comes while the caller holds the attempt: the look-up is not the caller's.
  const test::NameServer::TQuery first = server.Take();
  ASSERT_FALSE(first.Bytes.empty());
  EXPECT_FALSE(attempt.Done());
  EXPECT_FALSE(*returned) << "the look-up waits for the answer";
  int error = 0;
  std::string detail;
  EXPECT_EQ(attempt.Take(&error, &detail), nullptr);
  EXPECT_EQ(detail, "tcp:board.lab.example:" + board.Port() + ": still connecting");

  in_addr loopback{};
  loopback.s_addr = htonl(INADDR_LOOPBACK);
  server.Answer(first, loopback);
  while (NextIsQuestion(server, attempt)) server.Answer(server.Take(), loopback);
  std::unique_ptr<CommDevice> device = attempt.Take(&error, &detail);
  ASSERT_NE(device, nullptr) << detail;
  EXPECT_EQ(error, 0);
  const UniqueFd peer = board.Accept();
  ASSERT_TRUE(peer.Valid());
  const uint8_t r = 'R';
  EXPECT_EQ(device->Write(std::span(&r, 1)), 1);
  EXPECT_EQ(test::ReceiveAll(peer.Get(), 1), "R");
  EXPECT_EQ(attempt.Take(&error, &detail), nullptr) << "the device is handed over once";
}

TEST(TcpConnect, ANameTheServerDoesNotKnowIsNotFound) {
  test::NameServer server;
  ASSERT_TRUE(server.Ok());
  TTcpConnect attempt("nowhere.lab.example:2000", TTcpDial{server.Lookup()});
  while (NextIsQuestion(server, attempt)) {
    test::NameServer::TQuery query = server.Take();
    query.Bytes[3] = 3;  // the name does not exist, said by a query sent back as it came
    query.Bytes[2] = static_cast<char>(query.Bytes[2] | 0x80);
    ::sendto(server.Fd(), query.Bytes.data(), query.Bytes.size(), 0, reinterpret_cast<const sockaddr*>(&query.From),
             sizeof query.From);
  }
  int error = 0;
  std::string detail;
  EXPECT_EQ(attempt.Take(&error, &detail), nullptr);
  EXPECT_EQ(error, kCommCannotOpen);
  EXPECT_TRUE(detail.starts_with("tcp:nowhere.lab.example:2000: host not found (")) << detail;
}

TEST(TcpConnect, CancelEndsAConnectThatTheServerNeverTakes) {
  test::FullListener server;
  ASSERT_TRUE(server.Ok());
  ASSERT_TRUE(server.Fill());
  // Longer than any run: only the cancel ends the connect.
  TTcpConnect attempt("127.0.0.1:" + server.Port(), TTcpDial{{}, 24 * 3600 * 1000});
  EXPECT_FALSE(attempt.Done());
  attempt.Cancel();
  pollfd ended{attempt.ReadyFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&ended, 1, -1), 1);
  EXPECT_TRUE(attempt.Done());
  int error = 0;
  std::string detail;
  EXPECT_EQ(attempt.Take(&error, &detail), nullptr);
  EXPECT_EQ(error, kCommCannotOpen);
  EXPECT_EQ(detail, "tcp:127.0.0.1:" + server.Port() + ": cancelled");
}

TEST(TcpConnect, AMalformedNameEndsAtOnceWithTheReason) {
  TTcpConnect attempt("board", TTcpDial{});
  EXPECT_TRUE(attempt.Done());
  std::string detail;
  EXPECT_EQ(attempt.Take(nullptr, &detail), nullptr);
  EXPECT_EQ(detail, "tcp:board: missing ':PORT' (expected HOST:PORT)");
}

}  // namespace
}  // namespace marlix
