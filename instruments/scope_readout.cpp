/*
 * Converts counts to volts and builds the saved samples' text and the readout line. Voltages rest
 * on one fixed scale of counts per division, so the file and the readout agree for the same step.
 * FrameRateMeter alone holds state: Add records each drawing time, and Rate judges those times
 * against the caller's present, so the rate disappears once frames stop coming.
 */
#include "scope_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engineering_text.h"

namespace marlix {
namespace {

constexpr double kCountsPerDivision = 218.0 * 75.0;

// The format must take exactly one double. The cut-off is half of the third decimal, to suit the
// voltage formats.
std::string Format(const char* format, double value) {
  // A value that rounds to zero is shown as 0.000, never as -0.000.
  if (std::fabs(value) < 0.0005) value = 0;
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

double SampleVolts(int16_t value, int vertStep) { return value * VoltsPerDivision(vertStep) / kCountsPerDivision; }
double VoltsPerCount(int vertStep) { return VoltsPerDivision(vertStep) / kCountsPerDivision; }

std::optional<FrameStats> StatsOf(std::span<const ScopeSample> samples, int vertStep) {
  if (samples.empty()) return std::nullopt;
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end(),
                                               [](const ScopeSample& a, const ScopeSample& b) { return a.Value < b.Value; });
  return FrameStats{SampleVolts(low->Value, vertStep), SampleVolts(high->Value, vertStep)};
}

std::string SamplesCsvComment(const ScopeModel& settings, std::string_view date) {
  const std::string_view input = InputLabel(settings.InputPort);
  char text[192];
  // Views need not end in a zero byte, so their lengths are passed along; text beyond the buffer
  // is cut off.
  std::snprintf(text, sizeof text, "# sweep %d ms/div, vertical %s V/div, input %.*s, date %.*s", settings.SweepMs,
                PlainDecimal(VoltsPerDivision(settings.VertStep), 3).c_str(), static_cast<int>(input.size()),
                input.data(), static_cast<int>(date.size()), date.data());
  return text;
}

std::string SamplesCsv(std::span<const ScopeSample> samples, int vertStep, int sweepMs, std::string_view comment) {
  std::string csv(comment);
  // The line break after the comment is added here. A frame without samples still gives the
  // comment and the header.
  csv += "\ntime_s,raw,volts\n";
  for (const ScopeSample& s : samples) {
    char line[80];
    // A sample's time, sweepMs / 64000 s a sample, ends within nine decimals.
    std::snprintf(line, sizeof line, "%s,%d,%.4f\n", PlainDecimal(s.Index * SamplePeriodSeconds(sweepMs), 9).c_str(),
                  s.Value, SampleVolts(s.Value, vertStep));
    csv += line;
  }
  return csv;
}

void FrameRateMeter::Add(Clock::time_point drawn) {
  times_.push_back(drawn);
  while (times_.size() > kWindow) times_.pop_front();
}

std::optional<double> FrameRateMeter::Rate(Clock::time_point now) const {
  // Times must have been added in ascending order, so everything after the first recent one is
  // recent too.
  const auto first = std::find_if(times_.begin(), times_.end(), [&](Clock::time_point t) { return now - t <= kSpan; });
  const auto count = times_.end() - first;
  if (count < 2) return std::nullopt;
  const std::chrono::duration<double> spanned = times_.back() - *first;
  if (spanned.count() <= 0) return std::nullopt;
  // Ten drawings enclose nine intervals: spread over 0.9 s they give 9 / 0.9 = 10 frames a second.
  return static_cast<double>(count - 1) / spanned.count();
}

std::string ReadoutText(const std::optional<FrameStats>& stats, const std::optional<double>& framesPerSecond) {
  std::string text;
  const auto add = [&text](const std::string& part) {
    if (!text.empty()) text += "  ";
    text += part;
  };
  if (stats) {
    add(Format("min %.3f V", stats->MinVolts));
    add(Format("max %.3f V", stats->MaxVolts));
    add(Format("p-p %.3f V", stats->PeakToPeakVolts()));
  }
  // The rate does not depend on the extremes and can stand alone, without a leading gap.
  if (framesPerSecond) add(Format("%.1f frames/s", *framesPerSecond));
  return text;
}

}  // namespace marlix
