#pragma once
// How long a test waits for an event before it calls the event missing. Tests wait for the
// event itself (a readable descriptor, a child's end, a condition that the event loop makes
// true); the deadline only turns a hang into a failure that says what did not come. It is
// generous, so that a loaded machine is never taken for a fault, and well inside the time the
// test runner gives one test.

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace marlix::test {

constexpr int kEventDeadlineMs = 30000;
constexpr std::chrono::milliseconds kEventDeadline{kEventDeadlineMs};

/** A point kEventDeadline (or the given span) from now. */
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds span = kEventDeadline) : end_(Clock::now() + span) {}
  bool Passed() const { return Clock::now() >= end_; }
  /** What is left of it in milliseconds, as poll() takes a timeout; 0 once it has passed. */
  int LeftMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point end_;
};

/** Waits until the child has ended, sleeping on its pidfd; its wait status, or -1 when it was
    still running at the deadline (it is left running) or is no child of ours. */
inline int WaitForChild(pid_t pid, std::chrono::milliseconds span = kEventDeadline) {
  int status = 0;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    const Deadline deadline(span);
    while (::poll(&p, 1, deadline.LeftMs()) < 0 && !deadline.Passed()) {
    }
    ::close(fd);
  }
  return ::waitpid(pid, &status, WNOHANG) == pid ? status : -1;
}

}  // namespace marlix::test
