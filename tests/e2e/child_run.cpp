/*
 * Runs a program with /dev/null as its input, gathers its two output streams and reports how it
 * ended. Both pipes are polled together, because a child stuck on one full pipe while only the
 * other was read would never finish. Reaping comes after the read loop, and a child that is late
 * is killed first.
 */
#include "child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "deadline.h"
#include "spawn_argv.h"

extern char** environ;

namespace marlix::test {
namespace {

/** A pipe whose ends are closed on destruction. */
struct Pipe {
  int fds[2] = {-1, -1};
  bool Open() { return pipe2(fds, O_CLOEXEC) == 0; }
  void Close(int end) {
    if (fds[end] >= 0) close(fds[end]);
    // Makes a repeated Close harmless, so the destructor can follow an explicit one.
    fds[end] = -1;
  }
  ~Pipe() {
    Close(0);
    Close(1);
  }
};

}  // namespace

ChildRun RunChild(const std::string& program, const std::vector<std::string>& args) {
  ChildRun run;
  Pipe out, err;
  if (!out.Open() || !err.Open()) return run;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);
  const SpawnArgv argv(program, args);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.Get(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must go, or the read loop would see no end of file.
  out.Close(1);
  err.Close(1);
  if (spawned != 0) return run;

  // Read both until the child has closed them (it has ended) or the deadline passes.
  const Deadline deadline;
  std::string* texts[2] = {&run.out, &run.err};
  bool open[2] = {true, true};
  bool late = false;
  while (open[0] || open[1]) {
    if (deadline.Passed()) {
      late = true;
      break;
    }
    // poll ignores a negative descriptor and sets its revents to 0, so a finished stream drops out
    // while the indexes stay the same.
    std::array<pollfd, 2> p{pollfd{open[0] ? out.fds[0] : -1, POLLIN, 0}, pollfd{open[1] ? err.fds[0] : -1, POLLIN, 0}};
    if (poll(p.data(), p.size(), deadline.LeftMs()) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as well as data: the read then returns 0 and closes the stream's turn.
      if (!open[i] || p[static_cast<size_t>(i)].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(p[static_cast<size_t>(i)].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        open[i] = false;
      }
    }
  }
  if (late) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // The status of a late child would only show our own SIGKILL, so -1 replaces it.
  run.status = late ? -1 : status;
  return run;
}

int ExitCode(const ChildRun& run) {
  // On Linux a status of 768 is an exit with code 3, while 9 is a death by SIGKILL and gives -1.
  return run.status >= 0 && WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

}  // namespace marlix::test
