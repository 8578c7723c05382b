// The server on a real pseudo-terminal, in real time. Each test waits for what the board does;
// deadlines only keep a broken build from hanging, and nothing here asserts how fast anything is.

#include "board_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "deadline.h"
#include "thread_list.h"

namespace marlix::board {
namespace {

/** A client of the slave side, as a terminal program opens it. */
class Client {
 public:
  explicit Client(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Open() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Write(const std::string& bytes) const {
    return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  /** Reads until what came contains want, or the deadline passes; returns what came. */
  std::string ReadUntil(const std::string& want) const {
    std::string got;
    const test::Deadline deadline;
    while (got.find(want) == std::string::npos && !deadline.Passed()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, deadline.LeftMs()) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  /** Everything that waits to be read now, without waiting for more. */
  std::string TakeAvailable() const {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
    return got;
  }

 private:
  int fd_;
};

TEST(BoardServer, AnswersOnTheSlaveAndSurvivesReopening) {
  TBoardServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  ASSERT_FALSE(server.SlavePath().empty());
  {
    Client client(server.SlavePath());
    ASSERT_TRUE(client.Open());
    ASSERT_TRUE(client.Write("R"));
    EXPECT_EQ(client.ReadUntil("Marlix> "), "R\r\nMarlix> ");
  }
  // The client has closed the slave; the board must not have taken that as a hang-up.
  Client again(server.SlavePath());
  ASSERT_TRUE(again.Open());
  ASSERT_TRUE(again.Write("hi\r"));
  EXPECT_EQ(again.ReadUntil("Marlix> "), "hi\r\nMarlix> ");
}

TEST(BoardServer, SlaveIsRawFromTheStart) {
  TBoardServer server;
  ASSERT_TRUE(server.Start());
  Client client(server.SlavePath());
  ASSERT_TRUE(client.Open());
  termios tio{};
  ASSERT_EQ(tcgetattr(client.Fd(), &tio), 0);
  EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // Unprocessed both ways: a CR the client sends reaches the board as CR, and the board's
  // CR LF reaches the client unchanged.
  ASSERT_TRUE(client.Write("\r"));
  EXPECT_EQ(client.ReadUntil("Marlix> "), "\r\nMarlix> ");
}

TEST(BoardServer, MemoryTestEndToEnd) {
  TBoardServer server({115200, 8, 0, 0});
  ASSERT_TRUE(server.Start());
  Client client(server.SlavePath());
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(client.Write("P8"));
  EXPECT_EQ(client.ReadUntil("OK\r\nMarlix> "),
            "P8\r\nMemory test: program memory 64K words OK, data memory 32K words OK\r\nMarlix> ");
}

TEST(BoardServer, IdleBoardDoesNotWakeUp) {
  TBoardServer server;
  ASSERT_TRUE(server.Start());
  Client client(server.SlavePath());
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(client.Write("R"));
  ASSERT_EQ(client.ReadUntil("Marlix> "), "R\r\nMarlix> ");
  // Every byte has gone out and nothing is scheduled: the thread sleeps until there is input.
  const test::Deadline deadline;
  while (!server.SleepsUntilInput() && !deadline.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(server.SleepsUntilInput()) << "the idle board keeps a time to wake up";
  const uint64_t asleep = server.Wakeups();
  // Input wakes it, and once it has answered it sleeps the same way again.
  ASSERT_TRUE(client.Write("R"));
  ASSERT_EQ(client.ReadUntil("Marlix> "), "R\r\nMarlix> ");
  EXPECT_GT(server.Wakeups(), asleep);
  while (!server.SleepsUntilInput() && !deadline.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(server.SleepsUntilInput());
}

TEST(BoardServer, NeverBlocksOnAReaderThatDoesNotRead) {
  TBoardServer server({4000000, 8, 0, 0});
  ASSERT_TRUE(server.Start());
  Client client(server.SlavePath());
  ASSERT_TRUE(client.Open());
  // Echoes pile up in the slave's input queue, which nobody reads, until the pty refuses
  // them; the board drops them and keeps going.
  const std::string chunk(4096, 'a');
  const test::Deadline deadline;
  while (server.DroppedBytes() == 0 && !deadline.Passed()) {
    pollfd p{client.Fd(), POLLOUT, 0};
    if (poll(&p, 1, deadline.LeftMs()) > 0) {
      [[maybe_unused]] const ssize_t n = write(client.Fd(), chunk.data(), chunk.size());
    }
  }
  ASSERT_GT(server.DroppedBytes(), 0u);
  // With the slave still full, the thread is not stuck in a write: it stops when told.
  server.Stop();
  // Stopped, it writes nothing; throwing away what waits both ways empties the line, but for
  // what the board had already read and echoes on restart.
  ASSERT_EQ(tcflush(client.Fd(), TCIOFLUSH), 0);
  ASSERT_TRUE(server.Start());
  // What the board had read before it stopped is echoed first, faster than a loaded machine may
  // read it. Take it all in until the board has nothing left to do, so that the answer below
  // meets an empty line rather than one those echoes have filled.
  const test::Deadline settled;
  while (!server.SleepsUntilInput() && !settled.Passed()) {
    pollfd p{client.Fd(), POLLIN, 0};
    if (poll(&p, 1, 10) > 0) client.TakeAvailable();
  }
  ASSERT_TRUE(server.SleepsUntilInput()) << "the board never went idle after its restart";
  client.TakeAvailable();
  ASSERT_TRUE(client.Write("R"));
  const std::string got = client.ReadUntil("Marlix> ");
  const size_t echoes = got.find_first_not_of('a');
  ASSERT_NE(echoes, std::string::npos) << got.size() << " bytes, no answer";
  EXPECT_EQ(got.substr(echoes), "R\r\nMarlix> ") << "the board answers as ever after " << echoes << " echoes";
}

TEST(BoardServer, EchoesEveryLineOfAPasteFasterThanTheLine) {
  TBoardServer server({115200, 8, 0, 0});
  ASSERT_TRUE(server.Start());
  Client client(server.SlavePath());
  ASSERT_TRUE(client.Open());
  std::string paste;
  std::string echo;
  for (int i = 0; i < 400; ++i) {
    const std::string line = "line " + std::to_string(i) + " of a long paste";
    paste += line + "\r";
    echo += line + "\r\nMarlix> ";
  }
  // Written as fast as the pty takes it, with the echo read all along: the board holds the
  // writer off rather than dropping echoes.
  std::string got;
  size_t written = 0;
  const test::Deadline deadline;
  while (got.size() < echo.size() && !deadline.Passed()) {
    pollfd p{client.Fd(), static_cast<short>(POLLIN | (written < paste.size() ? POLLOUT : 0)), 0};
    if (poll(&p, 1, deadline.LeftMs()) <= 0) continue;
    if (p.revents & POLLOUT) {
      const ssize_t n = write(client.Fd(), paste.data() + written, paste.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
    }
    if (p.revents & POLLIN) got += client.TakeAvailable();
  }
  EXPECT_EQ(server.DroppedBytes(), 0u);
  EXPECT_EQ(got, echo);
}

TEST(BoardServer, LineSettingsAreValidatedAndReported) {
  TBoardServer server;
  EXPECT_EQ(server.CurrentLineSettings(), (LineSettings{9600, 8, 0, 0}));
  EXPECT_TRUE(server.SetLineSettings({1200, 7, 2, 2}));
  EXPECT_FALSE(server.SetLineSettings({0, 8, 0, 0}));
  EXPECT_FALSE(server.SetLineSettings({9600, 8, 7, 0}));
  EXPECT_EQ(server.CurrentLineSettings(), (LineSettings{1200, 7, 2, 2}));
}

TEST(BoardServer, RestartsAfterStopOnTheSamePty) {
  TBoardServer server;
  ASSERT_TRUE(server.Start());
  const std::string path = server.SlavePath();
  server.Stop();
  EXPECT_FALSE(server.Running());
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(server.SlavePath(), path);
  Client client(path);
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(client.Write("R"));
  EXPECT_EQ(client.ReadUntil("Marlix> "), "R\r\nMarlix> ");
}

TEST(BoardServer, DestructionLeavesNoThreadAndHangsUpThePty) {
  const std::set<std::string> before = test::Threads();
  std::unique_ptr<Client> client;
  {
    TBoardServer server;
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(test::ThreadsRunningSince(before).size(), 1u);
    client = std::make_unique<Client>(server.SlavePath());
    ASSERT_TRUE(client->Open());
  }
  EXPECT_EQ(test::ThreadsRunningSince(before), std::set<std::string>{});
  // The master is closed: the client's end reports the hang-up instead of waiting forever.
  pollfd p{client->Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, test::Deadline().LeftMs()), 1);
  EXPECT_TRUE(p.revents & POLLHUP);
  char byte;
  EXPECT_LE(read(client->Fd(), &byte, 1), 0);
}

}  // namespace
}  // namespace marlix::board
