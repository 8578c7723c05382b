// The three programs' command lines, run as real processes: --help and --version print and
// exit 0 (marlix with no display at all, since it answers them before Qt starts), a bad option
// gets the usage on standard error and exit status 2, and marlix passes Qt's own options on.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "deadline.h"
#include "env_var.h"
#include "marlix_version.h"
#include "named_case.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"
#include "slave_rate.h"
#include "spawn_argv.h"

extern char** environ;

namespace marlix {
namespace {

using test::ChildRun;
using test::EnvVar;
using test::ExitCode;
using test::RunChild;

/** No display of any kind for the programs started while it lives. */
struct NoDisplay {
  EnvVar display{"DISPLAY", nullptr};
  EnvVar wayland{"WAYLAND_DISPLAY", nullptr};
  EnvVar platform{"QT_QPA_PLATFORM", nullptr};
};

struct CommandCase : test::NamedCase {
  const char* program;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> outHas;  // each on standard output; none: it prints nothing there
  std::vector<std::string> errHas;  // each on standard error; none: it prints nothing there
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, AnswersInTheUsualForm) {
  const CommandCase& c = GetParam();
  const NoDisplay none;
  const ChildRun run = RunChild(c.program, c.args);
  EXPECT_EQ(ExitCode(run), c.exitCode) << run.err;
  if (c.outHas.empty()) {
    EXPECT_EQ(run.out, "");
  }
  for (const std::string& part : c.outHas) EXPECT_NE(run.out.find(part), std::string::npos) << part << " in\n" << run.out;
  if (c.errHas.empty()) {
    EXPECT_EQ(run.err, "");
  }
  for (const std::string& part : c.errHas) EXPECT_NE(run.err.find(part), std::string::npos) << part << " in\n" << run.err;
}

const std::string kVersion = std::string(" (Marlix Studio) ") + MARLIX_PROJECT_VERSION + "\n";

INSTANTIATE_TEST_SUITE_P(
    E2e, CommandLine,
    ::testing::Values(
        CommandCase{"MarlixHelp", MARLIX_EXE, {"--help"}, 0,
                    {"Usage: marlix [--ini FILE]", "  --ini FILE", "  --port NAME", "  --baud N", "  --bits N",
                     "  --parity P", "  --stop S", "  --flow F", "  -h, --help", "  --version", "-platform NAME",
                     "\nExit status:\n  0  ", "\n  2  bad usage"},
                    {}},
        // A value the line's flag does not take is named, by every program, before anything
        // is opened (marlix needs no display to say so).
        CommandCase{"MarlixUnknownParity", MARLIX_EXE, {"--port", "SIM", "--parity", "ood"}, 2, {},
                    {"marlix: --parity ood is not a parity (none, odd, even, mark or space)\n\nUsage: marlix "}},
        CommandCase{"MarlixBaudWithoutItsValue", MARLIX_EXE, {"--baud"}, 2, {},
                    {"marlix: --baud needs a value (a whole number from 1 to 4294967295)\n"}},
        CommandCase{"MarlixConflictingStopBits", MARLIX_EXE, {"--bits=6", "--stop=1.5"}, 2, {},
                    {"marlix: --stop 1.5 needs --bits 5, not --bits 6"}},
        CommandCase{"CaptureUnknownFlow", MARLIX_CAPTURE_EXE, {"--port", "SIM", "--flow", "dtrdsr", "scope"}, 2, {},
                    {"marlix-capture: --flow dtrdsr is not a flow control (none, rtscts or xonxoff)\n\n"
                     "Usage: marlix-capture "}},
        CommandCase{"CaptureNineDataBits", MARLIX_CAPTURE_EXE, {"scope", "--bits", "9"}, 2, {},
                    {"marlix-capture: --bits 9 is not a number of data bits (5, 6, 7 or 8)\n"}},
        CommandCase{"CaptureBadWait", MARLIX_CAPTURE_EXE, {"scope", "--wait", "soon"}, 2, {},
                    {"marlix-capture: --wait soon is not a number of seconds (0 to 86400, such as 5 or 0.5)\n"}},
        CommandCase{"MarlixVersion", MARLIX_EXE, {"--version"}, 0, {"marlix" + kVersion}, {}},
        CommandCase{"MarlixVersionAfterAQtOption", MARLIX_EXE, {"-platform", "offscreen", "--version"}, 0,
                    {"marlix" + kVersion}, {}},
        CommandCase{"MarlixUnknownOption", MARLIX_EXE, {"--bogus"}, 2, {},
                    {"marlix: unknown option --bogus\n", "Usage: marlix [--ini FILE]"}},
        CommandCase{"MarlixIniWithoutFile", MARLIX_EXE, {"--ini"}, 2, {}, {"marlix: option --ini needs a FILE\n"}},
        CommandCase{"MarlixFileArgument", MARLIX_EXE, {"lab.obj"}, 2, {}, {"marlix: unexpected argument 'lab.obj'"}},
        CommandCase{"LoadHelp", MARLIX_LOAD_EXE, {"--help"}, 0,
                    {"Usage: marlix-load [--ini FILE] [--port NAME] [--baud N] [--bits 5..8]\n", "  --ini FILE",
                     "  --port NAME", "  --baud N", "  --bits N", "  --parity P", "  --stop S", "  --flow F",
                     "  --wait SECONDS", "  -h, --help", "  --version", "tcp:[ADDRESS]:PORT",
                     "[--wait SECONDS] [--] FILE.obj\n", "\nExit status:\n  0  ",
                     "\n  4  the port cannot be set up: it is not there"},
                    {}},
        CommandCase{"LoadVersion", MARLIX_LOAD_EXE, {"--version"}, 0, {"marlix-load" + kVersion}, {}},
        CommandCase{"LoadUnknownOption", MARLIX_LOAD_EXE, {"--bogus", "x.obj"}, 2, {},
                    {"marlix-load: unknown option --bogus\n", "Usage: marlix-load"}},
        CommandCase{"LoadEmptyIni", MARLIX_LOAD_EXE, {"--ini", "", "x.obj"}, 2, {},
                    {"marlix-load: --ini needs a FILE, not an empty name\n"}},
        CommandCase{"BoardHelp", MARLIX_BOARD_EXE, {"--help"}, 0,
                    {"Usage: marlix-board [--baud N] [--link PATH]", "  --baud N", "  --link PATH", "  -h, --help",
                     "  --version", "\nExit status:\n  0  ", "\n  2  bad usage\n"},
                    {}},
        CommandCase{"BoardVersion", MARLIX_BOARD_EXE, {"--version"}, 0, {"marlix-board" + kVersion}, {}},
        CommandCase{"BoardUnknownOption", MARLIX_BOARD_EXE, {"--bogus"}, 2, {},
                    {"marlix-board: unknown or incomplete option: --bogus\n", "Usage: marlix-board"}}),
    test::CaseName());

TEST(CommandLineVersion, IsTheProjectsOwn) { EXPECT_STREQ(kMarlixVersion, MARLIX_PROJECT_VERSION); }

/** The process's working directory for the object's lifetime. */
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

/** What became of a marlix started with its output to /dev/null and ended once the condition
    held (or the shared deadline passed): whether it had ended by itself, and how. */
struct TRunOutcome {
  pid_t Ended = 0;  // the pid when it ended by itself, 0 when it was still running
  int Status = 0;
  std::string How() const {
    return WIFSIGNALED(Status) ? "signal " + std::to_string(WTERMSIG(Status)) : "status " + std::to_string(WEXITSTATUS(Status));
  }
};

/** Starts marlix with args, waits until until() holds or it ends, then ends it with SIGTERM if
    it still runs. The condition is looked at again every few milliseconds. */
TRunOutcome RunMarlixUntil(const std::vector<std::string>& args, const std::function<bool()>& until) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const test::SpawnArgv argv(MARLIX_EXE, args);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, MARLIX_EXE, &actions, nullptr, argv.Get(), environ);
  posix_spawn_file_actions_destroy(&actions);
  TRunOutcome outcome;
  if (spawned != 0) {
    ADD_FAILURE() << "posix_spawn " << MARLIX_EXE << ": " << std::strerror(spawned);
    return outcome;
  }
  for (const test::Deadline deadline; !until() && !deadline.Passed();) {
    if ((outcome.Ended = waitpid(pid, &outcome.Status, WNOHANG)) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (outcome.Ended == 0) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return outcome;
}

// Without a display Qt ends the program at once unless -platform reaches it. Given, the window
// starts on the offscreen platform and opens its line, which it does only once Qt is up: the
// line being opened while the program still runs is what shows that the option got through.
TEST(CommandLineQt, PassesQtsOwnOptionsOn) {
  const test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const test::PseudoTerminal board;
  ASSERT_TRUE(board.Ok());
  std::ofstream(dir.Path() / "MRLXDEV.INI") << "CommPort=" << board.SlavePath()
                                            << "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n";
  const NoDisplay none;
  const EnvVar home("HOME", dir.Path().c_str());
  const EnvVar xdg("XDG_CONFIG_HOME", nullptr);
  const InDirectory here(dir.Path());

  bool opened = false;
  const TRunOutcome run = RunMarlixUntil({"-platform", "offscreen"}, [&] { return opened = board.SlaveOpen(); });
  EXPECT_EQ(run.Ended, 0) << "marlix -platform offscreen ended by itself, " << run.How();
  EXPECT_TRUE(opened) << "the window never opened its line " << board.SlavePath();
}

// The line's flags reach the window's line through main: the program opens the flag's port at
// the flag's rate over a configuration that names another, and leaves the file as it was.
TEST(CommandLineQt, TheLinesFlagsOpenTheLineAndNoFileChanges) {
  const test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const test::PseudoTerminal board;
  ASSERT_TRUE(board.Ok());
  const std::string ini = "; bench\r\nCommPort=/dev/marlix-not-this-one\r\nBaudRate=9600\r\nBitsPerWord=8\r\n"
                          "Parity=0\r\nNumberStopBits=0\r\n";
  std::ofstream(dir.Path() / "MRLXDEV.INI", std::ios::binary) << ini;
  const NoDisplay none;
  const EnvVar home("HOME", dir.Path().c_str());
  const EnvVar xdg("XDG_CONFIG_HOME", nullptr);
  const InDirectory here(dir.Path());

  uint32_t rate = 0;
  bool opened = false;
  const TRunOutcome run =
      RunMarlixUntil({"-platform", "offscreen", "--port", board.SlavePath(), "--baud=19200"}, [&] {
        rate = test::TtyOutputRate(board.MasterFd());
        opened = board.SlaveOpen();
        return rate == 19200;
      });
  EXPECT_EQ(run.Ended, 0) << "marlix ended by itself, " << run.How();
  EXPECT_TRUE(opened) << "the window never opened " << board.SlavePath();
  EXPECT_EQ(rate, 19200u);
  std::ifstream in(dir.Path() / "MRLXDEV.INI", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), ini);
}

}  // namespace
}  // namespace marlix
