/*
 * Turns a frame of samples into volts, seconds and the strip's text. MeasureScopeFrame passes over
 * the samples twice, because the crossing level and its band depend on the extremes that the first
 * pass finds. The second pass lists rising and falling crossings in sample units; PeriodSamples
 * and Duty work on those lists, and only the finished period is scaled to seconds. Nothing is kept
 * between calls: step and sweep come in as arguments, so the same samples give other values under
 * other settings.
 */
#include "scope_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engineering_text.h"
#include "scope_readout.h"

namespace marlix {
namespace {

/** The mean spacing of the crossings of both directions, in samples; none without two of the
    same direction. */
std::optional<double> PeriodSamples(const std::vector<double>& rises, const std::vector<double>& falls) {
  double spanned = 0;
  size_t periods = 0;
  for (const std::vector<double>* edges : {&rises, &falls}) {
    if (edges->size() < 2) continue;
    // The gaps between neighbours add up to last less first. Rises at 10, 110 and 210 with falls
    // at 60 and 160 give 200 + 100 over 2 + 1 periods, so 100 samples.
    spanned += edges->back() - edges->front();
    periods += edges->size() - 1;
  }
  if (periods == 0 || spanned <= 0) return std::nullopt;
  return spanned / static_cast<double>(periods);
}

/** The share of the span between the first and the last rising crossing that lies from a rising
    crossing to the falling one after it. */
std::optional<double> Duty(const std::vector<double>& rises, const std::vector<double>& falls) {
  if (rises.size() < 2) return std::nullopt;
  double high = 0;
  for (size_t i = 0; i + 1 < rises.size(); ++i) {
    // The search needs the falls in ascending order. Rises at 10, 110 and 210 with falls at 35 and
    // 135 give 25 + 25 over 200, a duty of 0.25; a cycle without its fall gives up the whole
    // result.
    const auto fall = std::upper_bound(falls.begin(), falls.end(), rises[i]);
    if (fall == falls.end() || *fall >= rises[i + 1]) return std::nullopt;
    high += *fall - rises[i];
  }
  return high / (rises.back() - rises.front());
}

bool SquareLike(std::span<const ScopeSample> samples, int low, int high) {
  // For extremes of -1000 and 1000 the quarter is 500, so samples from 500 up or from -500 down
  // count. Of 512 samples 461 must, since 0.9 * 512 is 460.8.
  const double quarter = (high - low) / 4.0;
  size_t atEnds = 0;
  for (const ScopeSample& s : samples) atEnds += (s.Value >= high - quarter || s.Value <= low + quarter) ? 1 : 0;
  return static_cast<double>(atEnds) >= kSquareShare * static_cast<double>(samples.size());
}

std::string Volts(double volts, int vertStep) { return EngineeringText(volts, "V", 3, VoltsPerCount(vertStep)); }
std::string Seconds(double seconds) { return EngineeringText(seconds, "s", 3); }

void Add(std::string& text, const std::string& part, const char* gap = "  ") {
  if (part.empty()) return;
  if (!text.empty()) text += gap;
  text += part;
}

}  // namespace

std::optional<ScopeMeasurements> MeasureScopeFrame(std::span<const ScopeSample> samples, int vertStep, int sweepMs) {
  if (samples.empty()) return std::nullopt;
  ScopeMeasurements m;
  m.Samples = static_cast<int>(samples.size());
  int low = samples.front().Value;
  int high = low;
  double sum = 0;
  double squares = 0;
  for (const ScopeSample& s : samples) {
    low = std::min<int>(low, s.Value);
    high = std::max<int>(high, s.Value);
    sum += s.Value;
    squares += static_cast<double>(s.Value) * s.Value;
    m.ClippedHigh = m.ClippedHigh || s.Value == kScopeTopCount;
    m.ClippedLow = m.ClippedLow || s.Value == kScopeBottomCount;
  }
  const double perCount = VoltsPerCount(vertStep);
  const double n = static_cast<double>(samples.size());
  m.MeanVolts = sum / n * perCount;
  m.RmsVolts = std::sqrt(squares / n) * perCount;
  m.MinVolts = low * perCount;
  m.MaxVolts = high * perCount;

  // The crossings of the level midway between the extremes, with hysteresis about it.
  const double level = (low + high) / 2.0;
  // Extremes of -5000 and 5000 give a band of 1000 about level 0. With less than 436 counts
  // between the extremes, the minimum of 218 puts both edges out of reach, so a nearly flat frame
  // yields no crossings.
  const double band = std::max((high - low) / 10.0, static_cast<double>(kMinHysteresisCounts));
  enum class Side { Unknown, Below, Above } side = Side::Unknown;
  std::vector<double> rises;
  std::vector<double> falls;
  double lastUp = 0;    // where the signal last passed the level going up, in samples
  double lastDown = 0;  // and going down
  for (size_t i = 0; i < samples.size(); ++i) {
    const ScopeSample& s = samples[i];
    if (i > 0) {
      const ScopeSample& before = samples[i - 1];
      // Passing the level means the two samples differ, so the division is safe.
      const auto along = [&] {
        // Time goes by Index, not by position in the span, so left-out samples do not shift it.
        // From -300 at index 10 to 100 at index 11, level 0 is passed at 10 + 300 / 400 = 10.75.
        return before.Index + (level - before.Value) / (s.Value - before.Value) * (s.Index - before.Index);
      };
      // This runs before the band test so that a jump over the whole band in one step has its own
      // crossing time. When noise passes the level repeatedly inside the band, the last passing is
      // the one recorded.
      if (before.Value < level && s.Value >= level) lastUp = along();
      if (before.Value >= level && s.Value < level) lastDown = along();
    }
    if (s.Value >= level + band) {
      // From Unknown only the side is set: the frame does not show a full swing from the other
      // side, so no crossing is counted.
      if (side == Side::Below) rises.push_back(lastUp);
      side = Side::Above;
    } else if (s.Value <= level - band) {
      if (side == Side::Above) falls.push_back(lastDown);
      side = Side::Below;
    }
  }
  if (const std::optional<double> period = PeriodSamples(rises, falls)) {
    // 100 samples at 10 ms a division are 100 * 156.25 us = 15.625 ms, hence 64 Hz.
    m.PeriodSeconds = *period * SamplePeriodSeconds(sweepMs);
    m.FrequencyHz = 1.0 / *m.PeriodSeconds;
    if (SquareLike(samples, low, high)) m.DutyCycle = Duty(rises, falls);
  }
  return m;
}

std::string MeasurementText(const std::optional<ScopeMeasurements>& m, int vertStep) {
  if (!m) return {};
  const bool clipped = m->OverRange();
  const char* star = clipped ? "*" : "";
  std::string text;
  Add(text, "f " + (m->FrequencyHz ? EngineeringText(*m->FrequencyHz, "Hz", 4) : std::string("\u2014")));
  Add(text, "T " + (m->PeriodSeconds ? EngineeringText(*m->PeriodSeconds, "s", 4) : std::string("\u2014")));
  Add(text, "mean " + Volts(m->MeanVolts, vertStep) + star);
  Add(text, "rms " + Volts(m->RmsVolts, vertStep) + star);
  Add(text, std::string("p-p ") + (clipped ? "\u2265" : "") + Volts(m->PeakToPeakVolts(), vertStep));
  Add(text, std::string("min ") + (m->ClippedLow ? "\u2264" : "") + Volts(m->MinVolts, vertStep));
  Add(text, std::string("max ") + (m->ClippedHigh ? "\u2265" : "") + Volts(m->MaxVolts, vertStep));
  if (m->DutyCycle) {
    char duty[32];
    std::snprintf(duty, sizeof duty, "duty %.1f %%", *m->DutyCycle * 100.0);
    Add(text, duty);
  }
  return text;
}

double PixelSeconds(int x, int sweepMs) { return (x - kPlotRect.Left) * SamplePeriodSeconds(sweepMs); }

// Rows grow downward, so a row above zero volts is positive. At y = 85 and step 2, 75 rows are
// 16350 counts, one division of 0.4 V.
double PixelVolts(int y, int vertStep) {
  // A row is 218 counts, as SampleY draws them.
  return (SampleY(0) - y) * 218.0 * VoltsPerCount(vertStep);
}

void ScopeCursors::Place(PlotPoint at) {
  if (!A || B) {
    A = at;
    B.reset();
  } else {
    B = at;
  }
}

void ScopeCursors::Clear() {
  A.reset();
  B.reset();
}

double CursorVolts(PlotPoint cursor, std::span<const ScopeSample> frame, int vertStep) {
  const int index = cursor.X - kPlotRect.Left;
  // The binary search relies on ascending Index, which ParseScopeFrame provides. At a gap it lands
  // on a later sample or the end, and the row's voltage is used instead.
  const auto sample = std::lower_bound(frame.begin(), frame.end(), index,
                                       [](const ScopeSample& s, int i) { return s.Index < i; });
  if (sample != frame.end() && sample->Index == index) return SampleVolts(sample->Value, vertStep);
  return PixelVolts(cursor.Y, vertStep);
}

std::string CursorText(const std::optional<PlotPoint>& pointer, const ScopeCursors& cursors,
                       std::span<const ScopeSample> frame, int vertStep, int sweepMs) {
  std::string text;
  if (pointer) Add(text, "t " + Seconds(PixelSeconds(pointer->X, sweepMs)) + "  v " + Volts(PixelVolts(pointer->Y, vertStep), vertStep));
  if (cursors.A && !cursors.B) {
    Add(text, "A " + Seconds(PixelSeconds(cursors.A->X, sweepMs)) + " " + Volts(CursorVolts(*cursors.A, frame, vertStep), vertStep),
        "   ");
  } else if (cursors.A && cursors.B) {
    const double dt = PixelSeconds(cursors.B->X, sweepMs) - PixelSeconds(cursors.A->X, sweepMs);
    const double dv = CursorVolts(*cursors.B, frame, vertStep) - CursorVolts(*cursors.A, frame, vertStep);
    std::string deltas = "\u0394t " + Seconds(dt);
    // The time difference keeps its sign, negative when B is left of A, but the frequency takes
    // its size. Cursors in the same column would divide by zero and get a dash.
    deltas += "  1/\u0394t " + (dt != 0 ? EngineeringText(1.0 / std::fabs(dt), "Hz", 4) : std::string("\u2014"));
    deltas += "  \u0394V " + Volts(dv, vertStep);
    Add(text, deltas, "   ");
  }
  return text;
}

}  // namespace marlix
