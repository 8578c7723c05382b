#include "board_signals.h"

#include <cmath>
#include <numbers>

namespace marlix::board {
namespace {

/** A well-mixed 64-bit value for each 64-bit input (the splitmix64 finaliser). */
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

/** The fractional part of x, in [0, 1), also for negative x. */
double Fraction(double x) {
  const double f = x - std::floor(x);
  return f < 1.0 ? f : 0.0;
}

}  // namespace

double TBoardSignals::Wave(int waveform, double phase) {
  const double p = Fraction(phase);
  switch (waveform) {
    case GeneratorSettings::kSine:
      return std::sin(2.0 * std::numbers::pi * p);
    case GeneratorSettings::kTriangle:
      if (p < 0.25) return 4.0 * p;
      if (p < 0.75) return 2.0 - 4.0 * p;
      return 4.0 * p - 4.0;
    case GeneratorSettings::kSquare:
      return p < 0.5 ? 1.0 : -1.0;
    case GeneratorSettings::kSawtooth:
      // Through 0 V rising at phase 0, like the other waveforms; the step falls at half a cycle.
      return p < 0.5 ? 2.0 * p : 2.0 * p - 2.0;
    default:
      return 0.0;
  }
}

double TBoardSignals::Noise(double tSeconds) const {
  const double x = tSeconds * kNoiseRateHz;
  // Beyond 2^62 noise points (millions of years) the index would not fit; the noise stops.
  if (std::fabs(x) >= 0x1p62) return 0.0;
  const double first = std::floor(x);
  const double along = x - first;
  const auto index = static_cast<int64_t>(first);
  const auto point = [this](int64_t i) {
    const uint64_t bits = Mix(noiseSeed_ ^ Mix(static_cast<uint64_t>(i)));
    const double unit = static_cast<double>(bits >> 11) * 0x1p-53;  // [0, 1)
    return kNoisePeakV * (2.0 * unit - 1.0);
  };
  const double a = point(index);
  const double b = point(index + 1);
  return a + (b - a) * along;
}

double TBoardSignals::Value(int input, double tSeconds) const {
  if (!std::isfinite(tSeconds)) return 0.0;
  switch (input) {
    case kAux1:
      return Noise(tSeconds);
    case kAux2:
      return kTriangleVpp / 2 * Wave(GeneratorSettings::kTriangle, kTriangleHz * tSeconds);
    case kJp203_14:
      return kDcV;
    case kJp203_12:
      return 0.0;
    case kLoopT2:
    case kLoopT1:
      return generator_.amplitudeVpp / 2 * Wave(generator_.waveform, generator_.frequencyHz * tSeconds);
    case kRecv1:
      return kSineVpp / 2 * Wave(GeneratorSettings::kSine, kSineHz * tSeconds);
    case kRecv2:
      return kSquareVpp / 2 * Wave(GeneratorSettings::kSquare, kSquareHz * tSeconds);
    default:
      return 0.0;
  }
}

bool TBoardSignals::SetGenerator(int waveform, double amplitudeVpp, double frequencyHz) {
  if (waveform < GeneratorSettings::kSine || waveform > GeneratorSettings::kSawtooth) return false;
  if (!std::isfinite(amplitudeVpp) || amplitudeVpp < 0.0) return false;
  if (!std::isfinite(frequencyHz) || frequencyHz < 0.0) return false;
  generator_ = {waveform, amplitudeVpp, frequencyHz};
  return true;
}

}  // namespace marlix::board
