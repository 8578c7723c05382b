#pragma once
// What comes from the board after an instrument's Exit: the rest of a frame that was on its
// way, then the monitor's answer to the "R" and its prompt. Only the prompt is for the user.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marlix {

/** The prompt the board's monitor sends when it takes over again. */
constexpr std::string_view kMonitorPromptText = "Marlix> ";

/**
 * Drops what the board sends after Exit until its monitor's prompt, then lets everything
 * through again: Pass gives the text to show, which starts with the line end the monitor sent
 * before the prompt (so the prompt stands at the start of a line), then the prompt, once, and
 * what follows it. A prompt split across reads is found all the same.
 *
 * A board that never sends the prompt must not silence the console for good: the drain lets
 * everything through once kMaxDropped bytes have been dropped (what was held back of a possible
 * prompt is then given), and a reception that arrives kMaxTicks ticks or more after Begin is
 * given whole, with what was held back before it (ticks as the caller passes them, so tests
 * run on a virtual clock).
 */
class ExitDrain {
 public:
  /** Longer than a frame of either instrument with its closing "Q" and the monitor's answer. */
  static constexpr size_t kMaxDropped = 4096;
  /** About two seconds. */
  static constexpr uint32_t kMaxTicks = 37;

  /** Exit has sent "R" at tick now: drop until the prompt. */
  void Begin(uint32_t now);
  /** Whether bytes are being dropped now. */
  bool Active() const { return active_; }
  /** The part of a reception, arrived at tick now, that is to be shown. */
  std::string Pass(std::string_view received, uint32_t now);
  /** How many bytes were dropped since Begin. */
  size_t Dropped() const { return dropped_; }
  /** Whether the prompt ended the last drain (false while active, or when a bound ended it). */
  bool SawPrompt() const { return sawPrompt_; }

 private:
  bool active_ = false;
  bool sawPrompt_ = false;
  uint32_t begun_ = 0;
  size_t dropped_ = 0;
  std::string held_;  // the end of what came, which may be the start of the prompt
};

}  // namespace marlix
