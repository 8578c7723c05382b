#pragma once
// What the board's resident programs are made of: each program is a BoardProgram that the
// monitor starts, feeds with the bytes it receives and wakes on its timers, and what a
// program may do on the board is what BoardPort offers.

#include <cstddef>
#include <optional>
#include <string_view>

#include "board_signals.h"
#include "board_time.h"

namespace marlix::board {

/** The board as a running program sees it. Implemented by the monitor. */
class BoardPort {
 public:
  /** Queues bytes for the serial line; what the transmit queue cannot hold is dropped. */
  virtual void Send(std::string_view bytes) = 0;
  /** The earliest time at which Send() can queue this many bytes whole, if nothing else is
      queued meanwhile: Now() or earlier when it can at once, nothing when it never can (more
      bytes than the queue holds). */
  virtual std::optional<BoardTime> WhenRoomFor(size_t bytes) const = 0;
  /** The signals on the board's inputs and the generator that drives its loop inputs; they
      belong to the board and outlive every program. */
  virtual TBoardSignals& Signals() = 0;
  /** The time of the byte or timer being handled. */
  virtual BoardTime Now() const = 0;
  /** Calls the program's OnTimer(timerId) after delay. Timers die with the program. */
  virtual void ScheduleAfter(BoardTime delay, int timerId) = 0;
  /** Ends the program once the current call returns; the monitor takes over and shows its
      prompt. Nothing the program sends after this call goes out. */
  virtual void ReturnToMonitor() = 0;

 protected:
  ~BoardPort() = default;
};

/**
 * One resident program. The monitor owns it from its start until "R" or ReturnToMonitor();
 * "R" never reaches the program, since it always returns the board to the monitor.
 */
class BoardProgram {
 public:
  virtual ~BoardProgram() = default;
  /** Called once the program has been started (its start digit has gone out). */
  virtual void Start(BoardPort& board) = 0;
  /** A byte from the host. */
  virtual void Receive(BoardPort& board, unsigned char byte) = 0;
  /** A timer scheduled with ScheduleAfter has come due. */
  virtual void OnTimer(BoardPort& /*board*/, int /*timerId*/) {}
};

}  // namespace marlix::board
