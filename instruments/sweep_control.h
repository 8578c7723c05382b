#pragma once
// Run, Single and Stop of the plot instruments, and how fast Run asks for frames: what the
// dialog does with each frame that completes, and whether it asks for another. Toolkit-free,
// so that the dialogs and marlix-capture decide alike.

#include <cstdint>
#include <span>

#include "scope_model.h"

namespace marlix {

/**
 * Run: the sweep as the Start button and the Single/Recurrent buttons make it, every frame that
 * comes drawn (the default). Single: frames are asked for until one meets the trigger; that one
 * is drawn and held. Stop: the last frame drawn is held, and a frame that was still on its way
 * is read and dropped.
 */
enum class SweepMode : uint8_t { Run, Single, Stop };

/**
 * How soon Run asks for the next frame: Tick draws a completed frame on the timer's next tick
 * and sends the next command line from there (the default); Fast reads the line as soon as it
 * has bytes, draws a frame the moment its last byte is in and asks for the next at once, so the
 * line's rate sets the frame rate.
 */
enum class SweepPace : uint8_t { Tick, Fast };

/** What to do with a frame that has completed. */
struct SweepDecision {
  bool Draw = false;     // draw it (and keep it as the last frame)
  bool Request = false;  // send the command line for the next frame now
  bool operator==(const SweepDecision&) const = default;
};

/** The state of Run, Single and Stop. */
class SweepControl {
 public:
  SweepMode Mode() const { return mode_; }
  SweepPace Pace = SweepPace::Tick;

  /** Start or Run pressed: back to Run; a command line is to be sent now. */
  void Run() { mode_ = SweepMode::Run; }
  /** Single pressed: armed until a frame meets the trigger; a command line is to be sent now. */
  void Single() { mode_ = SweepMode::Single; }
  /** Stop pressed: nothing more is asked for, and what comes is not drawn. */
  void Stop() { mode_ = SweepMode::Stop; }

  /**
   * A frame has completed. In Run it is drawn, and the next is asked for when the sweep is
   * recurrent; in Single a frame that meets the trigger is drawn and the sweep stops there,
   * while one that does not is dropped and the next is asked for; in Stop it is dropped.
   */
  SweepDecision FrameCompleted(bool recurrent, bool meetsTrigger);

 private:
  SweepMode mode_ = SweepMode::Run;
};

/** The band about the level in which a frame's first sample counts as at the trigger, in
    counts: one row of the plot. */
constexpr int kTriggerBandCounts = 218;

/**
 * Whether a frame looks as if the board started it at the trigger, which it does right after
 * the signal reached the level on the slope. The host sees only the frame, so it asks: the
 * first sample has reached the level (at or above it on the rising slope, at or below on the
 * falling one); it lies no further past the level than one step of the signal could take it (the
 * largest change between two neighbouring samples of the frame, at least kTriggerBandCounts);
 * and the second sample does not go back against the slope by more than kTriggerBandCounts. A
 * sine that the board could not trigger starts anywhere on its period and mostly fails; a
 * square's edge is its largest step, so a square starting on its level's side passes. An empty
 * frame, or one without its first two samples, does not.
 */
bool MeetsTrigger(std::span<const ScopeSample> frame, int16_t level, bool positiveSlope);

}  // namespace marlix
