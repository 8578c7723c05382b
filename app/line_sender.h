#pragma once
// Sending bytes to the board at the line's pace: a paste, or a file read a piece at a time, handed
// to the line's outgoing queue a little at a time as the line takes it, with the delays a board
// without flow control needs. Toolkit-free.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "board_line.h"
#include "tty_device.h"

namespace marlix {

/** How a file goes to the board. A delay counts in milliseconds on the sender's clock from when
    the line took the byte it follows. */
struct TSendOptions {
  bool LfToCr = false;       // every line break (CR LF, LF, CR) as one CR, as a paste sends it
  uint32_t CharDelayMs = 0;  // after each character
  uint32_t LineDelayMs = 0;  // after each line end (an LF, or a CR that no LF follows)
  bool operator==(const TSendOptions&) const = default;
};

/** The clock the delays of a send count on: milliseconds from any fixed start, never going
    back. The program's is the steady clock; a test gives one of its own that it moves. */
using TMsClock = std::function<int64_t()>;
/** The steady clock in milliseconds. */
int64_t SteadyMs();

/** What a sender that is not done waits for before Feed can hand on more. */
enum class TSendWait : uint8_t {
  None,    // nothing: it is done, or it has not started
  Line,    // the line to take what waits in its queue (the send watch tells)
  Delay,   // the sender's clock to reach DueMs(), the end of a delay
  Source,  // the file to have more to read (a FIFO whose writer has not written yet)
};

/**
 * The bytes on their way to the line, in order: pastes (Add), or a file (SendFrom). Feed keeps at
 * most kWindow bytes waiting in the line's outgoing queue, so that a long send goes at the line's
 * pace and can be cancelled with little of it already on its way; the rest is kept here, never
 * dropped. A file is read kPiece bytes at a time, only as the line takes them, so that a file that
 * never ends (a FIFO) is sent with bounded memory until it is cancelled.
 *
 * With a delay set, a file goes a character (or, with only a line delay, a line) at a time: the
 * next is written once the line has taken the last and the delay after it has passed.
 */
class TLineSender {
 public:
  static constexpr size_t kWindow = 256;
  static constexpr size_t kPiece = 16384;

  /** Puts the bytes behind what is being pasted; refused (false) while a file is sent. */
  bool Add(std::string_view bytes);
  /**
   * Sends what is read from fd (a file opened for reading, without waiting), which the sender
   * now owns; size is the file's size where it is known (a regular file), name what messages
   * call it. Refused (false, fd closed) while anything is being sent.
   */
  bool SendFrom(UniqueFd fd, std::optional<uint64_t> size, std::string name, const TSendOptions& options = {});
  /**
   * Hands on to the line what it takes now within the window and the delays. Returns false when
   * the line failed a write or is not open, or the file could not be read (Failure() says
   * which); what was not handed on is then dropped. A write the queue refuses for want of room
   * is tried again on the next call. While Active() afterwards, Waits() tells what for.
   */
  bool Feed(TBoardLine& line);
  /** Drops what has not been handed to the line yet, and closes the file. */
  void Cancel();
  /** Told of the bytes of every write, as they went to the line (for a console that shows what
      it sends itself). */
  void OnSent(std::function<void(std::string_view)> tap) { onSent_ = std::move(tap); }
  /** The clock the delays count on (SteadyMs unless a test gives its own). */
  void SetClock(TMsClock clock) { clock_ = std::move(clock); }
  int64_t NowMs() const { return clock_(); }
  /** The tick at which the send began. */
  uint32_t StartTick() const { return startTick_; }

  /** True while bytes wait to be handed to the line. */
  bool Active() const { return sent_ < bytes_.size() || fd_.Valid(); }
  bool SendingFile() const { return file_; }
  /** Bytes given (pasted, or read of the file) since the sender was last idle, and how many of
      them went to the line; of a file, its size where known. Bytes that LF to CR leaves out
      count as sent. */
  std::optional<uint64_t> Total() const;
  uint64_t Sent() const { return done_ + sent_; }
  TSendWait Waits() const { return Active() ? waits_ : TSendWait::None; }
  /** With a delay running: the time on the sender's clock from which the next write may go. */
  int64_t DueMs() const { return due_; }
  /** The file's descriptor while it is read, for watching it for more; -1 otherwise. */
  int SourceFd() const { return fd_.Get(); }
  /** Bytes held here: a whole paste; of a file, at most kWindow + kPiece. */
  size_t Held() const { return bytes_.size(); }
  const std::string& Name() const { return name_; }
  /** Why the last send stopped before its end ("cannot read NAME: Input/output error", "the line
      failed", "the line is not open"), or empty. */
  const std::string& Failure() const { return failure_; }

 private:
  void Reset();
  /** Reads the next piece of the file behind what waits; false on a failed read. */
  bool Refill();
  /** The bytes [sent_, sent_ + n) as they go to the line, with the LF to CR state after them. */
  std::string Converted(size_t n, bool& afterCr) const;
  /** How many bytes from sent_ go in the next write of a paced send, and whether it ends a line. */
  size_t PacedChunk(bool& lineEnd) const;
  bool Fail(std::string why);

  std::string bytes_;    // what waits; bytes_[0, sent_) has gone
  size_t sent_ = 0;
  uint64_t done_ = 0;    // bytes of a file that went and were dropped from bytes_
  UniqueFd fd_;          // the file being read, until its end
  bool file_ = false;    // a file is being sent (bytes_ holds a piece of it)
  std::optional<uint64_t> size_;
  std::string name_;
  TSendOptions options_;
  bool afterCr_ = false;  // LF to CR: the last byte sent was a CR, so an LF next is its pair
  TSendWait waits_ = TSendWait::None;
  int64_t due_ = 0;        // with a delay: the time (ms) from which the next write may go
  bool delaying_ = false;  // a delay is running until due_
  std::string failure_;
  uint32_t startTick_ = 0;
  bool started_ = false;  // startTick_ is set for this send
  std::function<void(std::string_view)> onSent_;
  TMsClock clock_ = SteadyMs;
};

}  // namespace marlix
