// The raw session log against the real marlix-board process, with a relay of the test's own
// between the board's pseudo-terminal and the line that keeps every byte the board sent:
// across the console's reads, the oscilloscope's handshake and frames and a download's drains,
// the log holds exactly those bytes, in the order they came.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "board_line.h"
#include "board_process.h"
#include "console_model.h"
#include "console_reader.h"
#include "deadline.h"
#include "ini_table.h"
#include "instrument_read.h"
#include "line_log.h"
#include "pseudo_terminal.h"
#include "recording_desktop.h"
#include "scratch_dir.h"
#include "session_log.h"
#include "tty_device.h"

namespace marlix {
namespace {

/**
 * Passes bytes both ways between the board's pseudo-terminal and one of its own, whose slave
 * the line opens, and keeps what the board sent. It holds its own slave open, so that its
 * master never hangs up while the line is not there.
 */
class BoardRelay {
 public:
  explicit BoardRelay(const std::string& boardPath)
      : board_(::open(boardPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
        held_(::open(host_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios raw{};
    if (!board_.Valid() || !held_.Valid() || !host_.MakeRaw() || ::tcgetattr(board_.Get(), &raw) != 0) return;
    ::cfmakeraw(&raw);
    if (::tcsetattr(board_.Get(), TCSANOW, &raw) != 0) return;
    ok_ = true;
    thread_ = std::thread([this] { Run(); });
  }
  ~BoardRelay() {
    const uint64_t one = 1;
    if (::write(stop_.Get(), &one, sizeof one) < 0) {
    }
    if (thread_.joinable()) thread_.join();
  }
  BoardRelay(const BoardRelay&) = delete;
  BoardRelay& operator=(const BoardRelay&) = delete;

  bool Ok() const { return ok_; }
  const std::string& SlavePath() const { return host_.SlavePath(); }
  /** What the board has sent so far. */
  std::string Sent() const {
    const std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  void Run() {
    for (;;) {
      pollfd p[3] = {{board_.Get(), POLLIN, 0}, {host_.MasterFd(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
      if (::poll(p, 3, -1) < 0) continue;
      if (p[2].revents != 0) return;
      if (p[0].revents & POLLIN) Pass(board_.Get(), host_.MasterFd(), true);
      if (p[1].revents & POLLIN) Pass(host_.MasterFd(), board_.Get(), false);
    }
  }
  // One read from one end, written whole to the other.
  void Pass(int from, int to, bool fromBoard) {
    char bytes[4096];
    const ssize_t n = ::read(from, bytes, sizeof bytes);
    if (n <= 0) return;
    if (fromBoard) {
      const std::lock_guard lock(mutex_);
      sent_.append(bytes, static_cast<size_t>(n));
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, bytes + done, static_cast<size_t>(n - done));
      if (w > 0) {
        done += w;
      } else if (w < 0 && errno == EAGAIN) {
        pollfd room[2] = {{to, POLLOUT, 0}, {stop_.Get(), POLLIN, 0}};
        if (::poll(room, 2, -1) > 0 && room[1].revents != 0) return;
      } else {
        return;
      }
    }
  }

  test::PseudoTerminal host_;
  UniqueFd board_;
  UniqueFd held_;
  UniqueFd stop_{::eventfd(0, EFD_CLOEXEC)};
  bool ok_ = false;
  mutable std::mutex mutex_;
  std::string sent_;
  std::thread thread_;
};

/** Reads the line into the console, as the program's console does, until done holds. */
template <class Done>
void ConsoleReadsUntil(TBoardLine& line, TConsoleModel& console, TSessionLog& log, Done done) {
  const test::Deadline deadline;
  while (!done() && !deadline.Passed()) {
    if (ReadLineIntoConsole(line, console, log).Arrived > 0) continue;
    pollfd p{line.ReadyFd(), POLLIN, 0};
    ::poll(&p, 1, deadline.LeftMs());
  }
}

TEST(RawLogE2e, HoldsEveryByteTheBoardSentWhoeverReadIt) {
  test::RecordingDesktop desktop;
  test::BoardProcess board({"--baud", "115200"});
  ASSERT_FALSE(board.SlavePath().empty());
  BoardRelay relay(board.SlavePath());
  ASSERT_TRUE(relay.Ok());
  RealTickClock clock;
  TBoardLine line(clock);
  ASSERT_TRUE(line.OpenBoardPort(TIniTable::FromText("CommPort=" + relay.SlavePath() +
                                                     "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n"),
                                 nullptr))
      << line.StatusText();
  test::ScratchDir dir;
  TSessionLog log;
  ASSERT_TRUE(log.Open((dir / "session.raw").string(), TLogForm::Raw).Ok);
  const TLineLog lineLog(line, log);
  TConsoleModel console;

  // The console asks for the prompt.
  line.Write("\r");
  ConsoleReadsUntil(line, console, log, [&] { return console.Text().ends_with("Marlix> "); });

  {
    // The oscilloscope: its handshake, two sweeps, and back to the monitor.
    const TLineReader scope(line, "oscilloscope");
    ASSERT_EQ(line.SelectBoardProgram(nullptr, '1'), 0);
    const std::string command = "P00000001000940250001";
    for (int sweep = 0; sweep < 2; ++sweep) {
      line.Write(command);
      EXPECT_NE(test::ReadThrough(line, "Q").find('Q'), std::string::npos);
    }
    line.Write("R");
    EXPECT_NE(test::ReadThrough(line, "Marlix> ").find("Marlix> "), std::string::npos);
  }

  // A download, whose report the console then reads.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs(":0400100012345678D8\n:00000001FF\n", file);
  std::rewind(file);
  EXPECT_EQ(line.DownloadObjectFile(nullptr, file), 0);
  std::fclose(file);
  ConsoleReadsUntil(line, console, log, [&] { return console.Text().ends_with("checksums OK\r\nMarlix> "); });
  ASSERT_TRUE(console.Text().ends_with("checksums OK\r\nMarlix> ")) << console.Text();
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;

  const std::string sent = relay.Sent();
  ASSERT_EQ(line.BytesRead(), sent.size()) << "the board is quiet once its prompt came";
  log.Close();
  std::ifstream in(dir / "session.raw", std::ios::binary);
  const std::string logged{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_GT(logged.size(), 2 * test::kFrameBytes) << "the frames are in it";
  EXPECT_EQ(logged.size(), sent.size());
  EXPECT_TRUE(logged == sent) << "the raw log differs from what the board sent";
}

}  // namespace
}  // namespace marlix
