#pragma once
// What the oscilloscope tells about its last frame beyond the trace: the samples in volts,
// their minimum, maximum and peak-to-peak, and how many frames a second are drawn. None of it
// changes what is sent to the board.

#include <chrono>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "scope_model.h"

namespace marlix {

/** A sample in volts at a vertical step: one pixel is 218 counts and a division 75 pixels, so
    a division is 16350 counts. The board's calibration is only approximate. */
double SampleVolts(int16_t value, int vertStep);
/** The volts of one count of a sample at a vertical step (0 for a step off the ladder). */
double VoltsPerCount(int vertStep);

struct FrameStats {
  double MinVolts;
  double MaxVolts;
  double PeakToPeakVolts() const { return MaxVolts - MinVolts; }
};

/** The extremes of the samples in volts; none for no samples. */
std::optional<FrameStats> StatsOf(std::span<const ScopeSample> samples, int vertStep);

/** What the samples' file begins with: "# " and the time a division, the volts a division,
    the input and the date it was saved (ISO 8601, as given). */
std::string SamplesCsvComment(const ScopeModel& settings, std::string_view date);

/** The samples as comma-separated lines: the comment line, a header "time_s,raw,volts", then
    one line a sample with its time from the frame's start at the sweep (every digit of it),
    its signed value and its volts at the step (4 decimals). */
std::string SamplesCsv(std::span<const ScopeSample> samples, int vertStep, int sweepMs, std::string_view comment);

/**
 * The rate at which frames are drawn, over the last frames (at most kWindow of them, none
 * older than kSpan). Time is given by the caller, so the meter is exact under test.
 */
class FrameRateMeter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kWindow = 10;
  static constexpr Clock::duration kSpan = std::chrono::seconds(3);

  void Add(Clock::time_point drawn);
  /** Frames a second; none until two frames fall within kSpan before now. */
  std::optional<double> Rate(Clock::time_point now) const;

 private:
  std::deque<Clock::time_point> times_;
};

/** "min -0.312 V  max 0.318 V  p-p 0.630 V  9.8 frames/s", each part only when known; empty
    when nothing is. */
std::string ReadoutText(const std::optional<FrameStats>& stats, const std::optional<double>& framesPerSecond);

}  // namespace marlix
