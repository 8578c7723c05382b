#pragma once
// What the board's eight analog inputs carry: a voltage per input as a function of continuous
// time, so that every instrument program samples the same signals at whatever rate it runs.

#include <cstdint>

namespace marlix::board {

/** The function generator's output, as the generator program last set it. */
struct GeneratorSettings {
  enum Waveform : int { kSine = 0, kTriangle = 1, kSquare = 2, kSawtooth = 3 };

  int waveform = kSine;
  double amplitudeVpp = 2.25;    // volts peak to peak
  double frequencyHz = 1000.0;

  bool operator==(const GeneratorSettings&) const = default;
};

/**
 * The signals on the inputs, by input number:
 *
 *   0 "Aux 1"     noise, uniform within +-0.3 V, 16000 independent values a second joined
 *                 by straight lines; the same noise for the same seed
 *   1 "Aux 2"     a 5 Hz triangle of 1.6 V peak to peak
 *   2 "JP203-14"  a steady +0.5 V
 *   3 "JP203-12"  nothing: 0 V
 *   4 "Loop T2"   the function generator's output
 *   5 "Recv 1"    a 1 kHz sine of 1 V peak to peak
 *   6 "Loop T1"   the function generator's output
 *   7 "Recv 2"    a 250 Hz square wave of 1 V peak to peak
 *
 * Every periodic signal is at phase 0 at time 0: the sine, the triangle and the sawtooth rise
 * through 0 V there, the square wave steps up to its high half. A value is a pure function of
 * the time and the settings at the moment it is asked for; a generator change applies to all
 * times alike, as a fresh generator would, not from a moment on.
 */
class TBoardSignals {
 public:
  /** The inputs by number, named after their labels. */
  enum Input : int { kAux1 = 0, kAux2, kJp203_14, kJp203_12, kLoopT2, kRecv1, kLoopT1, kRecv2, kInputCount };
  static constexpr uint64_t kDefaultNoiseSeed = 0x4D61726C6978ULL;

  static constexpr double kNoisePeakV = 0.3;
  static constexpr double kNoiseRateHz = 16000.0;
  static constexpr double kTriangleHz = 5.0;
  static constexpr double kTriangleVpp = 1.6;
  static constexpr double kDcV = 0.5;
  static constexpr double kSineHz = 1000.0;
  static constexpr double kSineVpp = 1.0;
  static constexpr double kSquareHz = 250.0;
  static constexpr double kSquareVpp = 1.0;

  explicit TBoardSignals(uint64_t noiseSeed = kDefaultNoiseSeed) : noiseSeed_(noiseSeed) {}

  /** The voltage on the input at tSeconds since the board was switched on (any time, also
      negative). 0 V for an input number outside 0 to 7 and for a time that is not finite. */
  double Value(int input, double tSeconds) const;

  /** Sets what the generator puts out on the loop inputs: waveform 0 sine, 1 triangle,
      2 square, 3 sawtooth; amplitude in volts peak to peak; frequency in hertz. Returns false
      and changes nothing for an unknown waveform or an amplitude or frequency that is
      negative or not finite. */
  bool SetGenerator(int waveform, double amplitudeVpp, double frequencyHz);
  const GeneratorSettings& Generator() const { return generator_; }

 private:
  /** One period of a waveform, from -1 to 1, at phase (in cycles, any value). */
  static double Wave(int waveform, double phase);
  double Noise(double tSeconds) const;

  uint64_t noiseSeed_;
  GeneratorSettings generator_;
};

}  // namespace marlix::board
