/*
 * Starts the board executable with its standard output on a pipe, reads that pipe under a deadline
 * and collects the wait status. BoardProcess reads just until the first line is in and leaves the
 * child running until Stop or the destructor ends it. RunBoardToEnd reads to end of file before it
 * waits, so a full pipe cannot block the child.
 */
#include "board_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "deadline.h"
#include "spawn_argv.h"

extern char** environ;

namespace marlix::test {
namespace {

/** Starts marlix-board with its standard output on a pipe; returns the pid or -1. */
pid_t Spawn(const std::vector<std::string>& args, int* readFd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 lacks the close-on-exec flag and survives into the child, while both
  // original ends close there.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  const SpawnArgv argv(MARLIX_BOARD_EXE, args);
  pid_t pid = -1;
  if (posix_spawn(&pid, MARLIX_BOARD_EXE, &actions, nullptr, argv.Get(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With this write end still open in the parent, read would never report end of file.
  close(fds[1]);
  *readFd = fds[0];
  return pid;
}

/** Reads from fd until a line end (wantLine) or end of file, within the deadline. */
std::string ReadOutput(int fd, bool wantLine) {
  std::string text;
  const Deadline deadline;
  while (!deadline.Passed()) {
    if (wantLine && text.find('\n') != std::string::npos) break;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline test.
    if (poll(&p, 1, deadline.LeftMs()) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

/** Waits for the process to end; its wait status, or -1 after the deadline. */
int WaitFor(pid_t pid) {
  const int ended = WaitForChild(pid);
  if (ended != -1) return ended;
  int status = 0;
  // SIGKILL cannot be caught, so the blocking waitpid after it returns and leaves no zombie.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace

BoardProcess::BoardProcess(const std::vector<std::string>& args) {
  int fd = -1;
  pid_ = Spawn(args, &fd);
  // Negative only when no pipe could be made; a failed spawn still hands over a descriptor that
  // must be closed.
  if (fd < 0) return;
  if (pid_ > 0) {
    const std::string line = ReadOutput(fd, true);
    const size_t end = line.find('\n');
    if (end != std::string::npos) slavePath_ = line.substr(0, end);
  }
  close(fd);
}

BoardProcess::~BoardProcess() {
  if (pid_ > 0) Stop(SIGKILL);
}

int BoardProcess::Stop(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  const int status = WaitFor(pid_);
  // Keeps a second Stop, or the destructor, from signalling a pid that has been reaped and may be
  // in use again.
  pid_ = -1;
  return status;
}

BoardRun RunBoardToEnd(const std::vector<std::string>& args) {
  BoardRun run;
  int fd = -1;
  const pid_t pid = Spawn(args, &fd);
  if (fd < 0) return run;
  if (pid > 0) {
    run.out = ReadOutput(fd, false);
    run.status = WaitFor(pid);
  }
  close(fd);
  return run;
}

}  // namespace marlix::test
