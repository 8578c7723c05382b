#pragma once
// Programs that a benchmark starts and watches: ours (marlix, marlix-board, marlix-load, the
// probe) and the peer terminal. A child's CPU time is read from the kernel's scheduler
// statistics of all its threads, to the nanosecond.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "non_copyable.h"

namespace marlix::bench {

using SteadyClock = std::chrono::steady_clock;

struct ChildOptions {
  std::string dir;            // working directory; empty keeps ours
  bool captureOutput = true;  // standard output (and error) to a pipe that Line/Read take
  int terminalFd = -1;        // a pty slave for standard input, output and error instead
  std::vector<std::string> env = {};  // "NAME=value" entries set for it on top of our environment
};

/** CPU time of all the threads of a process so far, in seconds; negative once it has gone. */
double CpuSecondsOf(pid_t pid);
/** The voluntary and involuntary context switches of all its threads so far: each one a time
    a thread went off the CPU, the count of its wake-ups; negative once it has gone. */
long ContextSwitchesOf(pid_t pid);
/** True while the process holds the path open (a descriptor of it links there). */
bool HoldsOpen(pid_t pid, const std::string& path);
/** The processes whose parent is pid, as /proc lists them now. */
std::vector<pid_t> ChildrenOf(pid_t pid);

/** A started program; killed (SIGTERM, then SIGKILL) and reaped on destruction. */
class ChildProcess : test::NonCopyable {
 public:
  ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~ChildProcess();

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  SteadyClock::time_point StartTime() const { return started_; }

  /** The next line of its output (without the line end); false when none came in time. */
  bool Line(std::string& line, std::chrono::milliseconds within);
  /** Waits for the line that starts with prefix, skipping others; false when none came. */
  bool LineStartingWith(const std::string& prefix, std::string& line, std::chrono::milliseconds within);

  /** CPU time of all its threads so far, in seconds; negative once it has gone. */
  double CpuSeconds() const { return CpuSecondsOf(pid_); }
  /** Its context switches so far (see ContextSwitchesOf). */
  long ContextSwitches() const { return ContextSwitchesOf(pid_); }
  /** True while it holds the path open (a descriptor of it links there). */
  bool HoldsOpen(const std::string& path) const { return bench::HoldsOpen(pid_, path); }
  bool Running();

  /** Waits for it to end; its exit code (-1 when killed or not ended in time). The rusage
      figures are its whole CPU time, user and system. */
  int Wait(std::chrono::milliseconds within, double* cpuSeconds = nullptr);
  /** Sends the signal and reaps it. */
  void Stop(int signal);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  bool reaped_ = false;
  SteadyClock::time_point started_;
};

/** Seconds between two points of the steady clock. */
inline double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

/** The marlix-board emulator serving a pty at the baud rate; empty SlavePath() when it did
    not start. */
class BoardProcess {
 public:
  BoardProcess(const std::string& program, unsigned baud);
  const std::string& SlavePath() const { return slavePath_; }

 private:
  ChildProcess child_;
  std::string slavePath_;
};

}  // namespace marlix::bench
