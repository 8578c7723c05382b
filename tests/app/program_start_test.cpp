// Starting the development tools: how a command line is split, and real programs started
// without a shell, detached, with exactly the arguments of the line.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "deadline.h"
#include "env_var.h"
#include "named_case.h"
#include "program_start.h"
#include "scratch_dir.h"

namespace marlix {
namespace {

// One command line and the arguments it must split into, the program's name included.
struct SplitCase : test::NamedCase {
  std::string line;
  std::vector<std::string> args;
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, BlanksSeparateDoubleQuotesGroupNothingElseIsSpecial) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().args);
}

// Quotes join whatever touches them: -D"NAME=a b"c is the single argument -DNAME=a bc. An empty
// pair still gives an empty argument, and an unclosed quote runs to the end of the line.
// Backslashes, single quotes and shell characters stay as they are, so a path such as
// c:\work\prog.asm comes through whole.
INSTANTIATE_TEST_SUITE_P(
    ProgramStart, SplitTable,
    ::testing::Values(
        SplitCase{"TrailingBlank", "xasm -3225 -lal -g0 ", {"xasm", "-3225", "-lal", "-g0"}},
        SplitCase{"SeveralBlanks", "  xasm  \t c:\\work\\prog.asm   ", {"xasm", "c:\\work\\prog.asm"}},
        SplitCase{"QuotedBlank", "xedit \"my prog.asm\" -r", {"xedit", "my prog.asm", "-r"}},
        SplitCase{"QuotesInsideAWord", "xasm -D\"NAME=a b\"c", {"xasm", "-DNAME=a bc"}},
        SplitCase{"EmptyQuotes", "xasm \"\" x", {"xasm", "", "x"}},
        SplitCase{"UnclosedQuote", "xedit \"a b", {"xedit", "a b"}},
        SplitCase{"Semicolon", "xedit prog;rm.asm", {"xedit", "prog;rm.asm"}},
        SplitCase{"CommandSubstitution", "xedit $(touch.x).asm", {"xedit", "$(touch.x).asm"}},
        SplitCase{"ShellCharacters", "xedit `id`|cat>out&*.asm 'q'", {"xedit", "`id`|cat>out&*.asm", "'q'"}},
        SplitCase{"Empty", "", {}},
        SplitCase{"OnlyBlanks", " \t ", {}}),
    test::CaseName());

// Writes one argument a line, its own pid, parent and session, and what its descriptors have
// open, into started.txt beside itself; renamed into place so that a reader sees all or nothing.
constexpr char kReporter[] = R"sh(#!/bin/sh
out="$(dirname "$0")/started.txt"
{
  for a in "$@"; do printf '<%s>\n' "$a"; done
  read -r pid comm state ppid pgrp sid rest < /proc/$$/stat
  echo "pid=$pid ppid=$ppid sid=$sid"
  echo "open=$(for f in /proc/$$/fd/*; do readlink "$f"; done | tr '\n' ' ')"
} > "$out.part"
mv "$out.part" "$out"
)sh";

class StartProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script_ = dir_.Path() / "report.sh";
    // The temporary stream is closed at the end of this statement, so the script is complete and
    // no longer open for writing before a test starts it.
    std::ofstream(script_) << kReporter;
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  }

  /** What the reporter wrote, once it has (empty if it never did within the bound). */
  std::vector<std::string> Report() const {
    const std::filesystem::path file = dir_.Path() / "started.txt";
    const test::Deadline deadline;
    while (!std::filesystem::exists(file) && !deadline.Passed())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  test::ScratchDir dir_;
  std::filesystem::path script_;
};

TEST_F(StartProgramTest, TheProgramGetsEveryArgumentLiterallyAndNoShellRuns) {
  std::string error = "untouched";
  // Two blanks follow the script's name and must not produce an empty argument.
  ASSERT_TRUE(StartProgram(script_.string() + "  \"two words\" a;touch${IFS}x $(touch y) `touch z` *", &error));
  const std::vector<std::string> report = Report();
  // Seven arguments, then the line of ids and the line of open files.
  ASSERT_EQ(report.size(), 9u);
  // The last two lines are the ids and the descriptors, not arguments.
  const std::vector<std::string> args(report.begin(), report.end() - 2);
  EXPECT_EQ(args, (std::vector<std::string>{"<two words>", "<a;touch${IFS}x>", "<$(touch>", "<y)>", "<`touch>",
                                            "<z`>", "<*>"}));
  // A successful start leaves the caller's error string as it was.
  EXPECT_EQ(error, "untouched");
  for (const char* name : {"x", "y", "z"}) EXPECT_FALSE(std::filesystem::exists(dir_.Path() / name)) << name;
}

TEST_F(StartProgramTest, TheProgramRunsDetachedWithNoDescriptorOfOursAndNoChildLeft) {
  // A descriptor that the program would inherit if nothing closed it.
  const std::string held = (dir_.Path() / "held-open").string();
  // Opened without O_CLOEXEC, so a plain fork and exec would pass it on to the program.
  const int leaky = ::open(held.c_str(), O_RDWR | O_CREAT, 0600);
  // Descriptors 0 to 2 are the standard streams; this one must lie above them to be a fair test.
  ASSERT_GE(leaky, 3);
  ASSERT_TRUE(StartProgram(script_.string(), nullptr));
  // Nothing of ours is left to reap: the starter has been waited for, the program is not ours.
  errno = 0;
  // With WNOHANG a child still running would give 0 and an unreaped one its pid. Only -1 with
  // ECHILD shows that no child exists at all. errno is cleared first so that an old value cannot
  // pass for the answer.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  // The descriptor stays open until the report has been read, so it is still there to be inherited
  // during the whole start.
  const std::vector<std::string> report = Report();
  ::close(leaky);
  ASSERT_EQ(report.size(), 2u);
  std::istringstream ids(report[0]);
  long pid = 0, ppid = 0, sid = 0;
  char ignored[8];
  // The labels are skipped by length: "pid=" has 4 characters, " ppid=" 6 and " sid=" 5, each with
  // the blank before it.
  ids.read(ignored, 4) >> pid;
  ids.read(ignored, 6) >> ppid;
  ids.read(ignored, 5) >> sid;
  ASSERT_GT(pid, 0) << report[0];
  EXPECT_NE(ppid, static_cast<long>(::getpid())) << report[0];
  // A process whose session id equals its own pid leads that session, which is what setsid brings
  // about.
  EXPECT_EQ(sid, pid) << "a session of its own: " << report[0];
  ASSERT_EQ(report[1].rfind("open=", 0), 0u) << report[1];
  EXPECT_EQ(report[1].find(held), std::string::npos) << report[1];
}

TEST_F(StartProgramTest, AProgramNameWithoutASlashIsLookedUpInPath) {
  const char* old = ::getenv("PATH");
  // Copied, because the pointer from getenv may no longer be valid after setenv. The old
  // directories stay in the new PATH since the script needs tools such as dirname and mv.
  const std::string saved = old ? old : "";
  ::setenv("PATH", (dir_.Path().string() + ":" + saved).c_str(), 1);
  // The result is kept and PATH restored before the assertion, because a failing ASSERT leaves the
  // function at once.
  const bool started = StartProgram("report.sh found", nullptr);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(started);
  const std::vector<std::string> report = Report();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0], "<found>");
}

TEST_F(StartProgramTest, WhatCannotBeStartedGivesTheReason) {
  // A search path of the system's folders alone: one the user may not enter (another user's
  // tool folder) would make a missing program "Permission denied".
  const test::EnvVar path("PATH", "/usr/bin:/bin");
  const std::filesystem::path plain = dir_.Path() / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  struct Case {
    std::string line;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {(dir_.Path() / "missing").string() + " arg", "No such file or directory"},
      {"marlix-no-such-tool-anywhere", "No such file or directory"},
      {"BadValue -3225 -lal -g0 prog.asm", "No such file or directory"},
      {"  ", "the command line names no program"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(StartProgram(c.line, &error)) << c.line;
    EXPECT_EQ(error, c.reason) << c.line;
  }
  // Without any execute bit not even the superuser may run it.
  std::string error;
  EXPECT_FALSE(StartProgram(plain.string(), &error));
  EXPECT_EQ(error, "Permission denied");
  EXPECT_FALSE(StartProgram("marlix-no-such-tool-anywhere", nullptr));
}

}  // namespace
}  // namespace marlix
