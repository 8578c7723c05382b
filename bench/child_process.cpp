/*
 * Starts a program with fork and exec, hands out its output line by line, and measures processes
 * through /proc. Output passes from a non-blocking pipe into pending_, from which Line cuts
 * complete lines. pid_ and reaped_ carry the child's life: Running, Wait and Stop can each collect
 * it, and whichever does so sets reaped_, after which the others leave the pid alone, since the
 * system may give it to another process.
 */
#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

namespace marlix::bench {
namespace {

// readlink writes no terminating zero, so the length it returns sets the string's end. An
// unreadable link gives an empty string.
std::string LinkTarget(const std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  int pipeFds[2] = {-1, -1};
  // A terminal takes precedence over capture, so no pipe is made then. O_CLOEXEC closes the
  // original ends at exec, leaving the child just its dup2 copies. If the pipe fails, pid_ stays
  // -1 and Started() is false.
  if (options.captureOutput && options.terminalFd < 0 && ::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Its environment is ours with the given entries in place of those of the same name, made
  // before the fork so that the child allocates nothing before it starts the program.
  std::vector<std::string> envText;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    // The "=" stays in the name, so an override of PATH= does not also remove PATHEXT=.
    const std::string_view name = text.substr(0, text.find('=') + 1);
    const bool replaced = std::any_of(options.env.begin(), options.env.end(),
                                      [&](const std::string& e) { return e.starts_with(name); });
    if (!replaced) envText.emplace_back(text);
  }
  envText.insert(envText.end(), options.env.begin(), options.env.end());
  std::vector<char*> env;
  for (std::string& entry : envText) env.push_back(entry.data());
  env.push_back(nullptr);
  started_ = SteadyClock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    if (options.terminalFd >= 0) {
      ::setsid();
      ::ioctl(options.terminalFd, TIOCSCTTY, 0);
      // The terminal can become the controlling one because setsid has first made the child a
      // session leader without a terminal.
      for (int fd = 0; fd < 3; ++fd) ::dup2(options.terminalFd, fd);
    } else {
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(devNull, 0);
      // With capture, output and errors share the pipe. Without it, output is discarded but errors
      // still go to our own standard error.
      if (pipeFds[1] >= 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
      } else {
        ::dup2(devNull, 1);
      }
    }
    // Exit code 126 means the directory could not be entered, 127 that the program could not be
    // started. _exit keeps the child from flushing stdio buffers copied from the parent.
    if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  // While the parent held the write end open, read would never report the end of the output.
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
  out_ = pipeFds[0];
  if (out_ >= 0) ::fcntl(out_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) Stop(SIGTERM);
  if (out_ >= 0) ::close(out_);
}

bool ChildProcess::Line(std::string& line, std::chrono::milliseconds within) {
  const auto deadline = SteadyClock::now() + within;
  for (;;) {
    // Buffered text is searched before the time is checked, so a line already received is returned
    // even when within is zero or negative.
    if (const size_t end = pending_.find('\n'); end != std::string::npos) {
      line = pending_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    // A timeout or an interrupting signal goes back to the deadline check, which decides whether
    // to wait on.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n > 0) pending_.append(buffer, static_cast<size_t>(n));
    else if (n == 0) return false;
  }
}

bool ChildProcess::LineStartingWith(const std::string& prefix, std::string& line, std::chrono::milliseconds within) {
  const auto deadline = SteadyClock::now() + within;
  // Skipped lines use up the same deadline, so a talkative child cannot prolong the wait.
  while (Line(line, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())))
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

double CpuSecondsOf(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return -1;
  long double ns = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    long double onCpu = 0;
    // The first number in schedstat is time on the CPU in nanoseconds. A thread that ended after
    // the directory was listed fails to read and adds nothing.
    if (stat >> onCpu) ns += onCpu;
  }
  ::closedir(dir);
  return static_cast<double>(ns / 1e9L);
}

long ContextSwitchesOf(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return -1;
  long switches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    for (std::string key; status >> key;) {
      // The colon is part of the key as read, and the two counts are added for each thread.
      if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
        long n = 0;
        if (status >> n) switches += n;
      }
      status.ignore(1 << 12, '\n');
    }
  }
  ::closedir(dir);
  return switches;
}

bool HoldsOpen(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.' && LinkTarget(fds + "/" + entry->d_name) == path) found = true;
  ::closedir(dir);
  return found;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  DIR* dir = ::opendir("/proc");
  if (!dir) return children;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    // The parent is the second field after the command's name, which is in parentheses and
    // may hold spaces and parentheses itself.
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text;
    std::getline(stat, text);
    // Searching from the end copes with a name such as "a) b": from "12 (a) b) S 7" the scan
    // starts at " S 7" and finds parent 7.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == pid)
      children.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
  }
  ::closedir(dir);
  return children;
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  // WNOHANG returns at once while the child runs. If it has ended, this collects it and drops its
  // status, so a later Wait returns -1.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

int ChildProcess::Wait(std::chrono::milliseconds within, double* cpuSeconds) {
  if (pid_ <= 0 || reaped_) return -1;
  const auto deadline = SteadyClock::now() + within;
  for (;;) {
    int status = 0;
    rusage usage{};
    // wait4 collects the child and its CPU usage in one step; after that its /proc figures are
    // gone.
    const pid_t got = ::wait4(pid_, &status, WNOHANG, &usage);
    if (got == pid_) {
      reaped_ = true;
      if (cpuSeconds)
        *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (SteadyClock::now() > deadline) {
      // Stop also reaps, so no zombie is left. cpuSeconds is not written on this path.
      Stop(SIGKILL);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ChildProcess::Stop(int signal) {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, signal);
  // The child gets five seconds to act on the signal; then SIGKILL, which it cannot ignore, lets
  // the blocking waitpid finish.
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
    if (SteadyClock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reaped_ = true;
}

BoardProcess::BoardProcess(const std::string& program, unsigned baud)
    : child_({program, "--baud", std::to_string(baud)}) {
  std::string line;
  // The first line of output is taken as the pty's path if it starts with "/dev/". Another line,
  // or none within ten seconds, leaves slavePath_ empty.
  if (child_.Line(line, std::chrono::seconds(10)) && line.rfind("/dev/", 0) == 0) slavePath_ = line;
}

}  // namespace marlix::bench
