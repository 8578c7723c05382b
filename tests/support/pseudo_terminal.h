#pragma once
// The master end of a pseudo-terminal, held by a test or a benchmark that plays the board (or
// a terminal window): a program opens the slave by its path, as it would a serial port.

#include <cstddef>
#include <string>
#include <string_view>

#include "deadline.h"

namespace marlix::test {

/**
 * A fresh pseudo-terminal whose master this object owns (non-blocking, close-on-exec) and
 * whose slave is unlocked for anyone to open. Ok() says whether that worked; every call on an
 * object that is not Ok, or has been closed, does nothing and reports failure. Waits are
 * bounded in milliseconds: a bound only ends a failing run, nothing is asserted about time.
 */
class PseudoTerminal {
 public:
  PseudoTerminal();
  /** An object that holds no pseudo-terminal (not Ok), for one to be moved into later. */
  struct Unopened {};
  explicit PseudoTerminal(Unopened) {}
  ~PseudoTerminal();
  PseudoTerminal(PseudoTerminal&& other) noexcept;
  PseudoTerminal& operator=(PseudoTerminal&& other) noexcept;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Ok() const { return master_ >= 0 && !slavePath_.empty(); }
  int MasterFd() const { return master_; }
  /** The slave's path (/dev/pts/N); it stays known after Close. */
  const std::string& SlavePath() const { return slavePath_; }
  /** The master goes away: whoever holds the slave sees the line hang up. */
  void Close();

  /** Writes all the bytes in one write; false when the line did not take them all. */
  [[nodiscard]] bool Send(std::string_view bytes) const;
  /** Writes what the line takes now of the bytes; the count taken. */
  size_t Offer(std::string_view bytes) const;
  /** What the slave's side has written and nobody has read yet, without waiting. */
  std::string TakeAvailable() const;
  /** Waits up to boundMs for a first byte, then takes what is there. */
  std::string AwaitAndTake(int boundMs = kEventDeadlineMs) const;
  /** Reads until count bytes came, or nothing came for boundMs. */
  std::string Receive(size_t count, int boundMs = kEventDeadlineMs) const;
  /** Reads and drops what waits; the count dropped. */
  size_t Drain() const;
  /** True while some program holds the slave open. */
  bool SlaveOpen() const;

  /** Puts the slave in raw mode (the master's termios are those of its slave). */
  [[nodiscard]] bool MakeRaw() const;
  /** From now on XOFF written here holds the slave's output off and XON lets it go on, as on
      a line with software flow control. Call it after the program opened the slave, since
      opening sets the line's own modes. */
  [[nodiscard]] bool UseFlowControl() const;

 private:
  int master_ = -1;
  std::string slavePath_;
};

}  // namespace marlix::test
