/*
 * Decides for each completed frame whether to draw it and whether to ask for another, and judges
 * from the samples alone whether a frame began at the trigger. FrameCompleted takes that verdict
 * as an argument; only Single uses it, and an accepted frame moves the mode to Stop.
 */
#include "sweep_control.h"

#include <algorithm>
#include <cstdlib>

namespace marlix {

SweepDecision SweepControl::FrameCompleted(bool recurrent, bool meetsTrigger) {
  switch (mode_) {
    case SweepMode::Run:
      return {true, recurrent};
    case SweepMode::Single:
      if (!meetsTrigger) return {false, true};
      mode_ = SweepMode::Stop;
      return {true, false};
    case SweepMode::Stop:
      break;
  }
  return {};
}

bool MeetsTrigger(std::span<const ScopeSample> frame, int16_t level, bool positiveSlope) {
  if (frame.size() < 2 || frame[0].Index != 0 || frame[1].Index != 1) return false;
  // Distances are measured towards the slope's side: positive when past the level.
  const auto past = [&](int16_t v) { return positiveSlope ? int{v} - level : int{level} - v; };
  const int first = past(frame[0].Value);
  if (first < 0) return false;
  if (past(frame[1].Value) < first - kTriggerBandCounts) return false;
  int step = kTriggerBandCounts;
  for (size_t i = 1; i < frame.size(); ++i)
    if (frame[i].Index == frame[i - 1].Index + 1) step = std::max(step, std::abs(frame[i].Value - frame[i - 1].Value));
  // With level 0, rising slope and a largest step of 2500, a first sample of 2400 passes and one
  // of 3000 fails.
  return first <= step;
}

}  // namespace marlix
