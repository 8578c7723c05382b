#pragma once
// What the oscilloscope measures on its last frame, in the units of its settings: frequency and
// period from level crossings, mean, RMS, extremes and duty cycle; where the pointer is on the
// plot; and the two cursors placed by clicks, with the time and voltage between them. None of
// it changes what is sent to the board or drawn into the plot.

#include <optional>
#include <span>
#include <string>

#include "plot_area.h"
#include "scope_model.h"

namespace marlix {

/** The samples at the ends of the scale, where the board clips what it cannot represent. */
constexpr int16_t kScopeTopCount = 32767;
constexpr int16_t kScopeBottomCount = -32768;

/** A square-like frame has at least this share of its samples in the top or bottom quarter
    of its range; a sine has two thirds there, a triangle a half. */
constexpr double kSquareShare = 0.9;
/** The smallest hysteresis about the crossing level, in counts: one row of the plot. */
constexpr int kMinHysteresisCounts = 218;

struct ScopeMeasurements {
  int Samples = 0;                      // how many samples were measured
  std::optional<double> FrequencyHz;    // none with less than a whole period of crossings
  std::optional<double> PeriodSeconds;
  double MeanVolts = 0;
  double RmsVolts = 0;                  // of the whole signal, its mean included
  double MinVolts = 0;
  double MaxVolts = 0;
  std::optional<double> DutyCycle;      // 0 to 1, only for a square-like frame with a period
  bool ClippedHigh = false;             // a sample at 0x7FFF
  bool ClippedLow = false;              // a sample at 0x8000
  double PeakToPeakVolts() const { return MaxVolts - MinVolts; }
  bool OverRange() const { return ClippedHigh || ClippedLow; }
};

/**
 * Measures the samples of a frame (as ParseScopeFrame gives them, gaps allowed) at a vertical
 * step and a sweep; none for no samples.
 *
 * Crossings: the level is midway between the frame's extremes, with a hysteresis of a tenth of
 * its peak-to-peak (at least kMinHysteresisCounts) either side. A rising crossing is counted
 * when the signal goes from below the band to above it, at the time it passed the level (found
 * between the two samples about it, by straight-line interpolation); a falling one likewise.
 * The period is the mean spacing of the rising crossings and of the falling ones over the whole
 * frame; it needs two crossings of the same direction. The duty cycle is the share of that span
 * from each rising crossing to the next falling one, given only for a square-like frame.
 */
std::optional<ScopeMeasurements> MeasureScopeFrame(std::span<const ScopeSample> samples, int vertStep, int sweepMs);

/**
 * The strip's line of measurements, UTF-8: "f 1.000 kHz  T 1.000 ms  mean 0 V  rms 354 mV
 * p-p 1.00 V  min -500 mV  max 500 mV", then "  duty 25.0 %" when there is one; "—" for a
 * frequency and period that there are none of. Values that clipping makes wrong are marked:
 * "≥" before the maximum and the peak-to-peak, "≤" before the minimum, "*" after the mean and
 * the RMS. Empty for none.
 */
std::string MeasurementText(const std::optional<ScopeMeasurements>& m, int vertStep);

/** The time of a column of the plot from the frame's start: x = 64 is 0, one sample a pixel. */
double PixelSeconds(int x, int sweepMs);
/** The voltage of a row of the plot: y = 160 is 0 V, 75 rows a division. */
double PixelVolts(int y, int vertStep);

/** The two cursors of the plot. Each click places one: A, then B; a third starts over with A. */
struct ScopeCursors {
  std::optional<PlotPoint> A;
  std::optional<PlotPoint> B;

  void Place(PlotPoint at);
  void Clear();
  bool Any() const { return A.has_value(); }
};

/** A cursor's voltage: the frame's sample at its time, where the frame has one, so that the
    cursor follows the trace; else the voltage of the row it was placed at. */
double CursorVolts(PlotPoint cursor, std::span<const ScopeSample> frame, int vertStep);

/**
 * The strip's line of the pointer and the cursors, UTF-8: "t 2.34 ms  v 123 mV" while the
 * pointer is over the plot; then "A 1.00 ms 500 mV" while only A is placed, or "Δt 1.00 ms
 * 1/Δt 1.000 kHz  ΔV -1.00 V" (B less A) once both are. Empty when there is nothing to tell.
 */
std::string CursorText(const std::optional<PlotPoint>& pointer, const ScopeCursors& cursors,
                       std::span<const ScopeSample> frame, int vertStep, int sweepMs);

}  // namespace marlix
