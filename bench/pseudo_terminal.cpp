/*
 * Opens a pseudo-terminal master and records the slave's path only once grant and unlock have
 * succeeded, so an empty path marks failure.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace marlix::bench {

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
    if (const char* name = ::ptsname(master_)) slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) ::close(master_);
}

size_t PseudoTerminal::Drain() const {
  size_t total = 0;
  char buffer[4096];
  // The master is non-blocking: with nothing waiting, read returns -1 and ends the loop.
  for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) total += static_cast<size_t>(n);
  return total;
}

}  // namespace marlix::bench
