#pragma once
// A pseudo-terminal as a terminal window has it: the test holds the master, and a child
// process that has made a session of its own holds the slave as that session's controlling
// terminal, as a shell does, until the object goes.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "non_copyable.h"
#include "pseudo_terminal.h"

namespace marlix::test {

class SessionTerminal : NonCopyable {
 public:
  /** A fresh pseudo-terminal; with wantedSlave, only one that is given that path (a number
      that has just been let go comes back soon): Ok() is false when it did not. */
  explicit SessionTerminal(const std::string& wantedSlave = {});
  ~SessionTerminal();

  /** True once the child holds the slave as its controlling terminal. */
  bool Ok() const { return ok_; }
  const std::string& SlavePath() const { return terminal_.SlavePath(); }
  /** The slave's termios, as raw bytes to compare. */
  std::string Settings() const;
  /** What the user types into the terminal window: a line, ending in a line feed, which is
      there to be read once this returns true. */
  bool Type(const std::string& text) const;
  /** Bytes typed that nobody has read from the slave yet (whole lines, in canonical mode). */
  int Unread() const;

 private:
  PseudoTerminal terminal_;
  pid_t child_ = -1;
  bool ok_ = false;
};

/**
 * A pseudo-terminal whose slave has the wanted path (/dev/pts/N), found by opening masters
 * until the kernel gives that number (the others are closed again); not Ok when it is not
 * given within about five seconds.
 */
PseudoTerminal OpenPtyMasterAt(const std::string& wantedSlave);

}  // namespace marlix::test
