#pragma once
// The board's resident monitor: what the board does with every byte the host sends, on a
// time that the caller supplies, so that it runs the same behind a pseudo-terminal as in a
// test that steps through virtual time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board_program.h"
#include "board_signals.h"
#include "board_time.h"
#include "line_settings.h"
#include "two_pass_loader.h"
#include "uart_transmitter.h"

namespace marlix::board {

/** The monitor's prompt, sent on a fresh line whenever the monitor takes over or a line ends. */
constexpr std::string_view kMonitorPrompt = "Marlix> ";

/**
 * The monitor and the programs it starts.
 *
 * In the monitor every byte received is echoed. A line end (CR, LF, or CR LF) is answered with
 * CR LF and the prompt. "R" at any time, in the monitor or in a program, stops what runs and
 * answers "R", CR LF and the prompt at once. "P" and a digit start the resident program of that
 * number: "P" is echoed at once, the digit exactly once and one tick after it arrived (the host
 * drains the line right after sending it and then waits for that digit as the program's start
 * signal); what arrives before the digit has gone out is kept for the program. A digit without
 * a program is echoed like any byte. A program answers as it likes; when "R" stops it, the
 * bytes it had not yet sent are discarded, and when it returns to the monitor by itself, its
 * output goes out before the prompt.
 *
 * "H" and "L" (echoed) start the loader's high-byte and low-byte passes (TwoPassLoader). In a
 * pass nothing is echoed: the record lines go to the loader, until the line end of the pass's
 * end record returns the board to the monitor. Between records, "H", "L" and "G" are taken as
 * the monitor's commands. "G" answers "G", CR LF, the loader's report, CR LF and the prompt.
 * "R" aborts a load that has not finished both passes.
 *
 * Output is paced at the line rate (UartTransmitter) and becomes available through TakeWire()
 * once it has left. Time given to the calls must not go backwards; an earlier time is taken as
 * the latest one seen.
 */
class TBoardMonitor final : private BoardPort {
 public:
  enum class Mode { kMonitor, kStarting, kProgram, kLoading };
  /** Makes the program of a digit, or nullptr when there is none. */
  using ProgramFactory = std::function<std::unique_ptr<BoardProgram>(char digit)>;

  /** Bytes received while a program is being started that are kept for it; more are lost. */
  static constexpr size_t kHeldMax = 512;

  /** A board in the monitor, nothing queued. The factory gives the resident programs;
      MakeResidentProgram unless a test brings its own. */
  explicit TBoardMonitor(const LineSettings& settings = {}, ProgramFactory factory = {});
  ~TBoardMonitor();
  TBoardMonitor(const TBoardMonitor&) = delete;
  TBoardMonitor& operator=(const TBoardMonitor&) = delete;

  /** Bytes from the host, all arrived at time now. Everything due before now runs first. */
  void Receive(std::string_view bytes, BoardTime now);
  /** Runs everything due up to now, in time order: bytes leaving the line, timers. */
  void AdvanceTo(BoardTime now);
  /** When the next byte leaves or the next timer fires; nothing when the board is idle. */
  std::optional<BoardTime> NextEventTime() const;
  /** The bytes that have left the board since the last call, in order. */
  std::string TakeWire();

  /** Runs what is due up to now, then paces the characters not yet started at the new
      settings. Returns false (and changes nothing) for settings that are not Valid(). */
  bool SetLineSettings(const LineSettings& settings, BoardTime now);
  const LineSettings& Settings() const { return tx_.Settings(); }

  Mode CurrentMode() const { return mode_; }
  /** The digit of the program being started or running, or 0 in the monitor. */
  char ProgramDigit() const {
    return mode_ == Mode::kStarting || mode_ == Mode::kProgram ? digit_ : '\0';
  }
  /** The signals on the board's inputs, which the instrument programs sample. */
  TBoardSignals& Signals() override { return signals_; }
  /** The loader and the program memory it fills. */
  const TwoPassLoader& Loader() const { return loader_; }
  /** Bytes the transmit queue could not take. */
  uint64_t DroppedBytes() const { return tx_.Dropped(); }
  /** Bytes queued that have not left yet. */
  size_t PendingOutput() const { return tx_.Queued(); }

  /** The most the monitor queues in answer to one byte: "G" with the loader's longest report
      ("G", CR LF, the report, CR LF and the prompt). */
  static constexpr size_t kLongestAnswer = 160;
  /**
   * Whether the board takes its next input byte now without its answer overflowing the
   * transmit queue: in the monitor and while loading, only while the queue has room for
   * kLongestAnswer, so that a host that sends faster than the line carries the echoes back is
   * held off (its bytes wait on the line) instead of losing them; a program that runs takes its
   * input at once, as it paces its own output.
   */
  bool TakesInput() const {
    if (mode_ == Mode::kStarting || mode_ == Mode::kProgram) return true;
    return tx_.Queued() + kLongestAnswer <= UartTransmitter::kCapacity;
  }

 private:
  enum class EventKind { kStartDigit, kProgramTimer };
  struct Event {
    EventKind kind;
    int timerId;
  };

  // BoardPort, for the running program.
  void Send(std::string_view bytes) override;
  std::optional<BoardTime> WhenRoomFor(size_t bytes) const override { return tx_.WhenRoomFor(bytes, now_); }
  BoardTime Now() const override { return now_; }
  void ScheduleAfter(BoardTime delay, int timerId) override;
  void ReturnToMonitor() override;

  void Transmit(std::string_view bytes);
  void HandleByte(unsigned char byte);
  void MonitorByte(unsigned char byte);
  void LoadingByte(unsigned char byte);
  void Reset();
  void StartProgram(char digit, std::unique_ptr<BoardProgram> program);
  void Fire(const Event& event);
  void FinishProgramIfAsked();
  void EndProgram();

  ProgramFactory factory_;
  UartTransmitter tx_;
  std::string wire_;
  BoardTime now_{0};
  Mode mode_ = Mode::kMonitor;
  std::unique_ptr<BoardProgram> program_;
  TwoPassLoader loader_;
  TBoardSignals signals_;
  char digit_ = '\0';
  bool exitRequested_ = false;
  bool afterP_ = false;   // the last byte in the monitor was "P"
  bool afterCr_ = false;  // the last byte in the monitor was CR, so an LF completes that line end
  std::string held_;
  std::multimap<BoardTime, Event> events_;  // equal times keep the order they were scheduled in
};

}  // namespace marlix::board
