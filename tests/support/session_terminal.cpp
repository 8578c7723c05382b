#include "session_terminal.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "deadline.h"

namespace marlix::test {

PseudoTerminal OpenPtyMasterAt(const std::string& wantedSlave) {
  // The kernel gives the lowest free number. The numbers below the wanted one are held while
  // looking, so that they are not given again; a number above it means that another program
  // (a test running at the same time) has the wanted one now, and it is asked again a little
  // later, when that program may have let it go.
  const std::string prefix = "/dev/pts/";
  if (wantedSlave.rfind(prefix, 0) != 0) return PseudoTerminal(PseudoTerminal::Unopened{});
  const int wanted = std::atoi(wantedSlave.c_str() + prefix.size());
  std::vector<PseudoTerminal> below;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    PseudoTerminal terminal;
    if (!terminal.Ok()) break;
    const int number = std::atoi(terminal.SlavePath().c_str() + prefix.size());
    if (terminal.SlavePath() == wantedSlave) return terminal;
    if (number < wanted) {
      below.push_back(std::move(terminal));
    } else {
      terminal.Close();
      ::usleep(5000);
    }
  }
  return PseudoTerminal(PseudoTerminal::Unopened{});
}

SessionTerminal::SessionTerminal(const std::string& wantedSlave)
    : terminal_(wantedSlave.empty() ? PseudoTerminal() : OpenPtyMasterAt(wantedSlave)) {
  if (!terminal_.Ok()) return;
  const std::string& slave = terminal_.SlavePath();
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  const pid_t parent = ::getpid();
  child_ = ::fork();
  if (child_ == 0) {
    // Only async-signal-safe calls from here on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    ::close(ready[0]);
    ::close(terminal_.MasterFd());
    char result = '0';
    // Opened without O_NOCTTY by a session leader with no terminal: the session's
    // controlling terminal.
    if (::setsid() >= 0) {
      const int fd = ::open(slave.c_str(), O_RDWR);
      pid_t sid = 0;
      if (fd >= 0 && ::ioctl(fd, TIOCGSID, &sid) == 0 && sid == ::getpid()) result = '1';
    }
    if (::write(ready[1], &result, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char result = '0';
  if (child_ > 0 && ::read(ready[0], &result, 1) == 1) ok_ = result == '1';
  ::close(ready[0]);
}

SessionTerminal::~SessionTerminal() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
}

std::string SessionTerminal::Settings() const {
  termios2 t{};
  if (::ioctl(terminal_.MasterFd(), TCGETS2, &t) != 0) return {};
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

bool SessionTerminal::Type(const std::string& text) const {
  if (!terminal_.Send(text)) return false;
  // The line discipline takes the bytes on a worker of its own: wait until the line is there.
  for (const Deadline deadline; !deadline.Passed();) {
    if (Unread() >= static_cast<int>(text.size())) return true;
    ::usleep(1000);
  }
  return false;
}

int SessionTerminal::Unread() const {
  const int slave = ::open(terminal_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return -1;
  int n = -1;
  if (::ioctl(slave, FIONREAD, &n) != 0) n = -1;
  ::close(slave);
  return n;
}

}  // namespace marlix::test
