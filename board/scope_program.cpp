/*
 * Turns one settings line into one encoded frame: the fields become ScopeSettings,
 * AcquireScopeFrame looks for a trigger and samples from there, and MakeFrame encodes the result.
 * Samples are worked out on demand from whole-nanosecond times, so the search and the frame share
 * no buffer. What carries over from call to call is the signal time *from, held by the caller.
 */
#include "scope_program.h"

#include <algorithm>
#include <cmath>

namespace marlix::board {
namespace {

// The host draws 75 pixels to a division and 218 sample units to a pixel.
constexpr double kUnitsPerDiv = 75.0 * 218.0;
// 64 samples to a millisecond division: 15.625 us, exact in nanoseconds.
constexpr int64_t kSamplePeriodNsPerMs = 1'000'000 / 64;
// A signal time this far from 0 (about 73 years) starts again from 0, so that the sample times
// after it can never leave the 64-bit range.
constexpr int64_t kSignalTimeLimitNs = int64_t{1} << 61;

double Seconds(BoardTime t) { return static_cast<double>(t.count()) / 1e9; }

}  // namespace

ScopeSettings ScopeSettings::FromFields(const InstrumentLineReader::Fields& fields) {
  ScopeSettings s;
  s.level = static_cast<int16_t>(fields[0]);
  s.positiveSlope = fields[1] != 0;
  s.msPerDiv = uint32_t{fields[2]} + 1;
  // Input word 0x25 is 100 101 in binary: input 5 and gain code 4, hence 0.4 V per division.
  s.input = fields[3] & 0x7;
  s.gainCode = (fields[3] >> 3) & 0x7;
  s.autoTrigger = fields[4] != 0;
  return s;
}

double ScopeSettings::VoltsPerDiv() const { return std::ldexp(0.8, 3 - gainCode); }

BoardTime ScopeSettings::SamplePeriod() const { return BoardTime{int64_t{msPerDiv} * kSamplePeriodNsPerMs}; }

int16_t ScopeSampleValue(double volts, double voltsPerDiv) {
  const double units = volts / voltsPerDiv * kUnitsPerDiv;
  // std::clamp lets NaN through and std::lround has no defined result for it. Full scale is about
  // two divisions (32767 / 16350), so at 0.4 V per division 1 V already reads 32767.
  if (std::isnan(units)) return 0;
  return static_cast<int16_t>(std::lround(std::clamp(units, -32768.0, 32767.0)));
}

ScopeFrame AcquireScopeFrame(const TBoardSignals& signals, const ScopeSettings& settings, BoardTime* from) {
  if (from->count() > kSignalTimeLimitNs || from->count() < -kSignalTimeLimitNs) *from = BoardTime::zero();
  const BoardTime period = settings.SamplePeriod();
  const double voltsPerDiv = settings.VoltsPerDiv();
  const auto sample = [&](size_t k) {
    const BoardTime at = *from + static_cast<int64_t>(k) * period;
    return ScopeSampleValue(signals.Value(settings.input, Seconds(at)), voltsPerDiv);
  };
  const auto reaches = [&](int16_t v) {
    return settings.positiveSlope ? v >= settings.level : v <= settings.level;
  };

  size_t start = 0;
  // Sample 0 cannot trigger, having no predecessor: with a rising slope and level 100, samples
  // 120, 90, 105 start the frame at 105.
  int16_t before = sample(0);
  for (size_t k = 1; k <= kTriggerSearchSamples; ++k) {
    const int16_t now = sample(k);
    if (!reaches(before) && reaches(now)) {
      start = k;
      break;
    }
    before = now;
  }

  ScopeFrame frame;
  for (size_t i = 0; i < ScopeFrame::kSamples; ++i) frame.samples[i] = sample(start + i);
  *from += static_cast<int64_t>(start + ScopeFrame::kSamples) * period;
  return frame;
}

std::string ScopeProgram::MakeFrame(BoardPort& board, const InstrumentLineReader::Fields& fields, BoardTime* from) {
  const ScopeFrame frame = AcquireScopeFrame(board.Signals(), ScopeSettings::FromFields(fields), from);
  return EncodeInstrumentFrame(frame.samples);
}

}  // namespace marlix::board
