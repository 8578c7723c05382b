#pragma once
// A pseudo-terminal whose master end the benchmark holds: a program opens the slave by its
// path, as it would a serial port, and the benchmark plays the other end.

#include <string>

namespace marlix::bench {

class PseudoTerminal {
 public:
  /** Opens a master (non-blocking) and unlocks its slave; Ok() says whether that worked. */
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Ok() const { return !slavePath_.empty(); }
  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }
  /** Reads and drops whatever the other end wrote; returns the count. */
  size_t Drain() const;

 private:
  int master_ = -1;
  std::string slavePath_;
};

}  // namespace marlix::bench
