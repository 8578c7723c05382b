// The marlix-load program against the emulated board: the real marlix-board process on a pty,
// the built-in emulator (--port SIM), a port that is gone and a board that never answers.
// The board's loader checks every record of both passes and says so after "G".

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_process.h"
#include "child_run.h"
#include "named_case.h"

namespace marlix {
namespace {

using test::BoardProcess;
using test::ChildRun;
using test::ExitCode;
using test::RunChild;

// Three records: 2 words at word 0008, 3 words at word 0010, the end record.
const std::string kSmallObject =
    ":0400100012345678D8\n"
    ":06002000AABBCCDDEEFFDF\n"
    ":00000001FF\n";
const std::string kSmallReport = "Loaded 5 words at 0008-0012, checksums OK\n";
const std::string kBlinkReport = "Loaded 160 words at 0000-00D7, checksums OK\n";

/** A directory of its own for each test, with a configuration and the small object file. The
    configuration names a port that does not exist, so that only --port can make a run work. */
class LoadE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/marlix-load-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ini_ = Write("MRLXDEV.INI",
                 "[Port]\nCommPort=" + dir_ + "/no-such-port\nBaudRate=9600\nBitsPerWord=8\nParity=0\n"
                 "NumberStopBits=0\n");
    small_ = Write("small.obj", kSmallObject);
  }
  void TearDown() override {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
    files_.push_back(path);
    return path;
  }

  ChildRun Load(const std::string& port, const std::string& object) const {
    return RunChild(MARLIX_LOAD_EXE, {"--ini", ini_, "--port", port, "--baud", "9600", object});
  }

  std::string dir_, ini_, small_;
  std::vector<std::string> files_;
};

/** The report line the board printed after "G", as marlix-load shows it. */
std::string ReportLine(const std::string& out) {
  const size_t at = out.find("Loaded ");
  const size_t failed = out.find("Load failed");
  const size_t start = at != std::string::npos ? at : failed;
  if (start == std::string::npos) return {};
  const size_t end = out.find('\n', start);
  return out.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

TEST_F(LoadE2e, SmallFileOnTheBoardProcess) {
  BoardProcess board;
  ASSERT_FALSE(board.SlavePath().empty());
  const ChildRun run = Load(board.SlavePath(), small_);
  EXPECT_EQ(ExitCode(run), 0) << run.err;
  EXPECT_EQ(ReportLine(run.out), kSmallReport) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(LoadE2e, ExampleProgramOnTheBoardProcess) {
  BoardProcess board;
  ASSERT_FALSE(board.SlavePath().empty());
  const ChildRun run = Load(board.SlavePath(), MARLIX_EXAMPLES_DIR "/blink.obj");
  EXPECT_EQ(ExitCode(run), 0) << run.err;
  EXPECT_EQ(ReportLine(run.out), kBlinkReport) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(LoadE2e, SmallFileOnTheBuiltInEmulator) {
  const ChildRun run = Load("SIM", small_);
  EXPECT_EQ(ExitCode(run), 0) << run.err;
  EXPECT_EQ(ReportLine(run.out), kSmallReport) << run.out;
  EXPECT_EQ(run.err, "");
}

// --- Runs that fail ---------------------------------------------------------------------------

/** A pseudo-terminal whose master the test holds and never answers: a board that is off. */
class SilentPty {
 public:
  SilentPty() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) return;
    termios tio{};
    if (tcgetattr(fd_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(fd_, TCSANOW, &tio);
    }
    if (const char* name = ptsname(fd_)) path_ = name;
  }
  ~SilentPty() {
    if (fd_ >= 0) close(fd_);
  }
  SilentPty(const SilentPty&) = delete;
  SilentPty& operator=(const SilentPty&) = delete;
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

enum class Port { kGone, kSilent };

struct FailureCase : test::NamedCase {
  Port port;
  const char* object;  // in the test's directory; nullptr for the small file
  int exitCode;
  const char* errorHas;
};

class LoadFails : public LoadE2e, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFails, ExitsWithItsCodeAndSaysWhy) {
  const FailureCase& c = GetParam();
  const std::string object = c.object ? dir_ + "/" + c.object : small_;
  ChildRun run;
  switch (c.port) {
    case Port::kGone: {
      // The board's link goes when the board stops, so the path is gone for good rather than
      // a pty number that another test's board may be given next.
      const std::string link = dir_ + "/board";
      {
        BoardProcess board({"--link", link});
        ASSERT_FALSE(board.SlavePath().empty());
        ASSERT_TRUE(WIFEXITED(board.Stop(SIGTERM)));
      }
      ASSERT_NE(access(link.c_str(), F_OK), 0);
      run = Load(link, object);
      break;
    }
    case Port::kSilent: {
      SilentPty pty;
      ASSERT_FALSE(pty.Path().empty());
      run = Load(pty.Path(), object);
      break;
    }
  }
  EXPECT_EQ(ExitCode(run), c.exitCode) << run.err;
  EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << run.err;
  EXPECT_EQ(ReportLine(run.out), "") << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    E2e, LoadFails,
    ::testing::Values(FailureCase{"PortGone", Port::kGone, nullptr, 4, "Error setting up COM port"},
                      FailureCase{"BoardSilent", Port::kSilent, nullptr, 1, "Marlix not responding."},
                      FailureCase{"ObjectFileMissing", Port::kSilent, "missing.obj", 3, "missing.obj"}),
    test::CaseName());

}  // namespace
}  // namespace marlix
