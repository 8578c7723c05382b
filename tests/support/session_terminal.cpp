#include "session_terminal.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marlix::test {
namespace {

int OpenMaster() {
  const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string SlaveOf(int master) {
  const char* name = master >= 0 ? ::ptsname(master) : nullptr;
  return name ? name : "";
}

}  // namespace

int OpenPtyMasterAt(const std::string& wantedSlave) {
  // The kernel gives the lowest free number. The numbers below the wanted one are held while
  // looking, so that they are not given again; a number above it means that another program
  // (a test running at the same time) has the wanted one now, and it is asked again a little
  // later, when that program may have let it go.
  const std::string prefix = "/dev/pts/";
  if (wantedSlave.rfind(prefix, 0) != 0) return -1;
  const int wanted = std::atoi(wantedSlave.c_str() + prefix.size());
  std::vector<int> below;
  int found = -1;
  for (int attempt = 0; attempt < 1000 && found < 0; ++attempt) {
    const int fd = OpenMaster();
    if (fd < 0) break;
    const std::string slave = SlaveOf(fd);
    const int number = std::atoi(slave.c_str() + prefix.size());
    if (slave == wantedSlave) {
      found = fd;
    } else if (number < wanted) {
      below.push_back(fd);
    } else {
      ::close(fd);
      ::usleep(5000);
    }
  }
  for (const int fd : below) ::close(fd);
  return found;
}

SessionTerminal::SessionTerminal(const std::string& wantedSlave) {
  master_ = wantedSlave.empty() ? OpenMaster() : OpenPtyMasterAt(wantedSlave);
  slave_ = SlaveOf(master_);
  if (slave_.empty()) return;
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  const pid_t parent = ::getpid();
  child_ = ::fork();
  if (child_ == 0) {
    // Only async-signal-safe calls from here on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    ::close(ready[0]);
    ::close(master_);
    char result = '0';
    // Opened without O_NOCTTY by a session leader with no terminal: the session's
    // controlling terminal.
    if (::setsid() >= 0) {
      const int fd = ::open(slave_.c_str(), O_RDWR);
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
  if (master_ >= 0) ::close(master_);
}

std::string SessionTerminal::Settings() const {
  termios2 t{};
  if (::ioctl(master_, TCGETS2, &t) != 0) return {};
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

bool SessionTerminal::Type(const std::string& text) const {
  if (::write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  // The line discipline takes the bytes on a worker of its own: wait until the line is there.
  for (int waited = 0; waited < 2000; ++waited) {
    if (Unread() >= static_cast<int>(text.size())) return true;
    ::usleep(1000);
  }
  return false;
}

int SessionTerminal::Unread() const {
  const int slave = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return -1;
  int n = -1;
  if (::ioctl(slave, FIONREAD, &n) != 0) n = -1;
  ::close(slave);
  return n;
}

}  // namespace marlix::test
