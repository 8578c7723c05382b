#pragma once
// The board's serial transmitter: bytes leave one character time apart at the line's rate.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "board_time.h"
#include "line_settings.h"

namespace marlix::board {

/**
 * A transmit queue paced at the line rate. A byte queued on an idle line starts at once and
 * has left (its last stop bit sent) one character time later; bytes queued behind it follow
 * back to back. Like a UART it never waits for the other end: the queue holds at most
 * kCapacity bytes, and what does not fit is dropped and counted.
 *
 * Time must not go backwards between calls. Release() must be called up to a time before
 * bytes are queued at that time, so that a byte is never scheduled before it was queued
 * (TBoardMonitor does this by running events in time order).
 */
class UartTransmitter {
 public:
  static constexpr size_t kCapacity = 4096;

  explicit UartTransmitter(const LineSettings& settings = {});

  /** Changes the rate and framing; the character on the wire finishes at the old rate.
      Settings that are not Valid() are ignored. */
  void SetSettings(const LineSettings& settings);
  const LineSettings& Settings() const { return settings_; }

  /** Queues bytes at time now; returns how many fitted (the rest are dropped). */
  size_t Queue(std::string_view bytes, BoardTime now);
  /** The earliest time from now on at which bytes can be queued whole, if nothing else is
      queued meanwhile; now when they fit at once, nothing when more than kCapacity. Never
      early; at most a nanosecond a character late. */
  std::optional<BoardTime> WhenRoomFor(size_t bytes, BoardTime now) const;
  /** The time the next byte will have left, or nothing when the queue is empty. */
  std::optional<BoardTime> NextDue() const;
  /** Appends to wire every byte that has left by time now, in order; returns the count. */
  size_t Release(BoardTime now, std::string& wire);
  /** Forgets every byte not yet started; the one on the wire finishes. */
  void DiscardPending();

  size_t Queued() const { return queue_.size(); }
  uint64_t Dropped() const { return dropped_; }

 private:
  BoardTime NextCharacterTime();

  LineSettings settings_;
  std::deque<char> queue_;
  BoardTime headDue_{0};    // when the first byte of queue_ has left
  BoardTime wireFreeAt_{0};  // when the last byte released had left
  // Character times are settings.HalfBitsPerCharacter() * 1e9 / (2 * baud) ns; the remainder
  // is carried from character to character so that long outputs do not drift.
  uint64_t remainder_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace marlix::board
