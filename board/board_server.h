#pragma once
// The board on a pseudo-terminal: a TBoardMonitor run on its own thread in real time, with
// the host on the slave side of a pty.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "line_settings.h"
#include "tty_device.h"

namespace marlix::board {

/**
 * Serves the emulated board on a pseudo-terminal. Start() creates the pty (once; a restart
 * after Stop() keeps it), puts its slave in raw mode and keeps a slave descriptor of its own
 * open, so that clients may close and reopen the slave path without the board seeing a
 * hang-up. The emulator thread sleeps in poll() until a byte arrives, the next byte is due
 * out or a timer of the board fires: an idle board costs no CPU.
 *
 * Pacing follows the settings given to the constructor and to SetLineSettings(), never what
 * a client sets on the pty: a pseudo-terminal carries neither parity nor stop bits, and a
 * board's UART is set by the board, so a terminal at another rate sees the board's pace.
 *
 * The board never waits for a reader: output that the pty refuses because nobody reads the
 * slave is dropped and counted. It does pace its input: the monitor takes a byte only while its
 * transmit queue has room for the answer (TBoardMonitor::TakesInput), so a host that sends
 * faster than the line carries the echoes back is held off by the pty, which keeps its bytes,
 * and every echo goes out.
 *
 * Start, Stop and the destructor are for the owner's thread; SetLineSettings and the getters
 * may be called from any thread.
 */
class TBoardServer {
 public:
  explicit TBoardServer(const LineSettings& settings = {});
  /** Stops the emulator thread and closes the pty. */
  ~TBoardServer();
  TBoardServer(const TBoardServer&) = delete;
  TBoardServer& operator=(const TBoardServer&) = delete;

  /** Creates the pty if there is none yet and starts the emulator (a fresh board: in the
      monitor, nothing queued). Returns false with the reason in *error when the pty cannot be
      made; true at once when already running. */
  bool Start(std::string* error = nullptr);
  /** Stops and joins the emulator thread. The pty stays open, so its path stays valid, but
      nothing answers until the next Start(). */
  void Stop();
  bool Running() const { return thread_.joinable(); }

  /** The slave's path (/dev/pts/N); empty before the first successful Start(). */
  const std::string& SlavePath() const { return slavePath_; }

  /** Sets the rate and framing the board paces its output at, from the next character on.
      Returns false and changes nothing for settings a UART cannot take (rate 0, data bits
      other than 5 to 8, unknown parity or stop-bit code). */
  bool SetLineSettings(const LineSettings& settings);
  LineSettings CurrentLineSettings() const;

  /** Bytes the board dropped: transmit queue full, or refused by the pty. */
  uint64_t DroppedBytes() const { return dropped_.load(); }
  /** How often the emulator thread has woken up; it stays put while the board is idle. */
  uint64_t Wakeups() const { return wakeups_.load(); }
  /** True while the emulator thread sleeps with no time set to wake: nothing to send, no
      timer of the board pending; only input or Stop() wakes it. */
  bool SleepsUntilInput() const { return sleepsUntilInput_.load(); }

 private:
  bool OpenPty(std::string* error);
  void Loop(LineSettings settings);
  void Wake();

  mutable std::mutex mutex_;
  LineSettings settings_;                      // guarded by mutex_
  std::optional<LineSettings> newSettings_;  // guarded by mutex_; for the emulator thread

  UniqueFd master_;
  UniqueFd slave_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  std::string slavePath_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> wakeups_{0};
  std::atomic<bool> sleepsUntilInput_{false};
};

}  // namespace marlix::board
