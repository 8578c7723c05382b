// The marlix-board program: its output, its options and how it ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_process.h"
#include "deadline.h"
#include "named_case.h"

namespace marlix {
namespace {

using namespace std::chrono_literals;
using test::BoardProcess;
using test::RunBoardToEnd;

// readlink does not terminate what it writes, so the returned count sets the string's length. A
// failure, such as a missing path or a file that is no link, gives an empty string, which cannot
// equal the non-empty slave path the tests compare it with.
std::string LinkTarget(const std::string& path) {
  std::array<char, 256> buffer{};
  const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// The process id keeps test processes running at the same time apart; each caller adds its own
// suffix to separate the cases within one process. An empty TMPDIR counts as unset.
std::string TempLinkPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/marlix-board-test-" + std::to_string(getpid());
}

// Takes a raw wait status. A process ended by a signal gives -1, which matches none of the exit
// codes expected here.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class StopSignal : public ::testing::TestWithParam<test::Named<int>> {};

TEST_P(StopSignal, EndsCleanlyAndRemovesItsLink) {
  const std::string link = TempLinkPath() + "-" + std::to_string(GetParam().value);
  BoardProcess board({"--link", link});
  ASSERT_FALSE(board.SlavePath().empty());
  EXPECT_EQ(board.SlavePath().rfind("/dev/", 0), 0u) << board.SlavePath();
  EXPECT_EQ(LinkTarget(link), board.SlavePath());

  // The board answers through the link as through the path it printed.
  const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "R", 1), 1);
  std::string got;
  const test::Deadline deadline;
  // The answer may come in pieces, so they are gathered until the prompt is there. A poll that
  // times out or fails goes back to the deadline check, which ends the loop.
  while (got.find("Marlix> ") == std::string::npos && !deadline.Passed()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, deadline.LeftMs()) <= 0) continue;
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  EXPECT_EQ(got, "R\r\nMarlix> ");

  // Status 0 shows that the board caught the signal and exited by itself; dying of it would give
  // -1.
  EXPECT_EQ(ExitCode(board.Stop(GetParam().value)), 0);
  struct stat st {};
  // lstat looks at the link itself. stat would follow it and also fail on a link left dangling,
  // hiding the leftover.
  EXPECT_NE(lstat(link.c_str(), &st), 0) << link << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(E2e, StopSignal,
                         ::testing::Values(test::Named<int>{"SIGTERM", SIGTERM}, test::Named<int>{"SIGINT", SIGINT}),
                         test::CaseName());

TEST(MarlixBoard, ReplacesAStaleLinkButNoOtherFile) {
  const std::string stale = TempLinkPath() + "-stale";
  // symlink fails when the name already exists, so a leftover from an earlier process with the
  // same id goes first.
  unlink(stale.c_str());
  ASSERT_EQ(symlink("/dev/pts/no-such-terminal", stale.c_str()), 0);
  {
    BoardProcess board({"--link", stale});
    ASSERT_FALSE(board.SlavePath().empty());
    EXPECT_EQ(LinkTarget(stale), board.SlavePath());
    EXPECT_EQ(ExitCode(board.Stop(SIGTERM)), 0);
  }
  const std::string file = TempLinkPath() + "-file";
  const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  const auto run = RunBoardToEnd({"--link", file});
  EXPECT_EQ(ExitCode(run.status), 1);
  struct stat st {};
  // lstat again, so that a link put in the file's place would show up as a link.
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "a file that is not a link must be left alone";
  unlink(file.c_str());
}

struct OptionCase : test::NamedCase {
  std::vector<std::string> args;
  int exitCode;
  const char* outputHas;  // nullptr: prints nothing on standard output
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, ExitAsDocumented) {
  const auto run = RunBoardToEnd(GetParam().args);
  EXPECT_EQ(ExitCode(run.status), GetParam().exitCode);
  if (GetParam().outputHas) {
    EXPECT_NE(run.out.find(GetParam().outputHas), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(run.out, "");
  }
}

// "9600x" begins with a valid number, so reading only the leading digits would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(
    E2e, Options,
    ::testing::Values(OptionCase{"Help", {"--help"}, 0, "Usage: marlix-board [--baud N] [--link PATH]"},
                      OptionCase{"BaudZero", {"--baud", "0"}, 2, nullptr},
                      OptionCase{"BaudNotANumber", {"--baud", "fast"}, 2, nullptr},
                      OptionCase{"BaudTrailingText", {"--baud", "9600x"}, 2, nullptr},
                      OptionCase{"BaudMissing", {"--baud"}, 2, nullptr},
                      OptionCase{"UnknownOption", {"--bogus"}, 2, nullptr}),
    test::CaseName());

}  // namespace
}  // namespace marlix
