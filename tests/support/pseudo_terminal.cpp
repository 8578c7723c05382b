/*
 * Wraps a pseudo-terminal's master in non-blocking transfers and bounded waits. The calls share
 * master_, where -1 means nothing is held and makes them report failure without touching a
 * descriptor. Reading is layered: Receive repeats AwaitAndTake, which polls and then empties the
 * line through TakeAvailable.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace marlix::test {

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return;
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    Close();
    return;
  }
  // Without a name the path stays empty, so Ok() is false although the master is held until Close.
  if (const char* name = ::ptsname(master_)) slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() { Close(); }

// The source is left with -1, so its destructor cannot close the descriptor taken over here.
PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(std::exchange(other.master_, -1)), slavePath_(std::move(other.slavePath_)) {}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& other) noexcept {
  if (this != &other) {
    Close();
    master_ = std::exchange(other.master_, -1);
    slavePath_ = std::move(other.slavePath_);
  }
  return *this;
}

void PseudoTerminal::Close() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PseudoTerminal::Send(std::string_view bytes) const {
  return master_ >= 0 && ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

size_t PseudoTerminal::Offer(std::string_view bytes) const {
  const ssize_t n = master_ >= 0 ? ::write(master_, bytes.data(), bytes.size()) : -1;
  return n > 0 ? static_cast<size_t>(n) : 0;
}

std::string PseudoTerminal::TakeAvailable() const {
  std::string out;
  char buf[4096];
  // The master is non-blocking, so an empty line ends the loop with -1 rather than holding it.
  for (ssize_t n; master_ >= 0 && (n = ::read(master_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

std::string PseudoTerminal::AwaitAndTake(int boundMs) const {
  pollfd p{master_, POLLIN, 0};
  if (master_ < 0 || ::poll(&p, 1, boundMs) <= 0) return {};
  return TakeAvailable();
}

std::string PseudoTerminal::Receive(size_t count, int boundMs) const {
  std::string out;
  // The bound starts anew for each chunk, and chunks are kept whole: with count 10, arrivals of 6
  // and 8 bytes return 14.
  while (out.size() < count) {
    const std::string more = AwaitAndTake(boundMs);
    if (more.empty()) break;
    out += more;
  }
  return out;
}

size_t PseudoTerminal::Drain() const {
  size_t total = 0;
  char buf[4096];
  for (ssize_t n; master_ >= 0 && (n = ::read(master_, buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
  return total;
}

bool PseudoTerminal::SlaveOpen() const {
  pollfd p{master_, POLLIN, 0};
  // poll reports POLLHUP without being asked for it, and the zero timeout keeps this from waiting.
  return master_ >= 0 && ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

bool PseudoTerminal::MakeRaw() const {
  termios t{};
  if (master_ < 0 || ::tcgetattr(master_, &t) != 0) return false;
  ::cfmakeraw(&t);
  return ::tcsetattr(master_, TCSANOW, &t) == 0;
}

bool PseudoTerminal::UseFlowControl() const {
  termios t{};
  if (master_ < 0 || ::tcgetattr(master_, &t) != 0) return false;
  t.c_iflag |= IXON;
  return ::tcsetattr(master_, TCSANOW, &t) == 0;
}

}  // namespace marlix::test
