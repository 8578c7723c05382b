#pragma once
// The board's function generator program: it takes the host's settings lines and drives the
// loop inputs with the waveform they ask for.

#include "board_program.h"
#include "instrument_line.h"

namespace marlix::board {

/**
 * The function generator program, started by "P3". Each command line, "P" and 16 hex digits
 * (InstrumentLineReader, four fields: amplitude word, frequency word, waveform code, 0), sets
 * the generator that drives the loop inputs: amplitude word x kVoltsPerAmplitudeStep volts peak
 * to peak, frequency word x kHzPerFrequencyStep hertz, both words unsigned, waveform 0 sine,
 * 1 triangle, 2 square, 3 sawtooth. A line with another waveform code changes nothing; the
 * fourth field is not read. The program sends nothing. The generator keeps running with the
 * last settings after the program has ended, so that the other instruments see it on the
 * loop inputs.
 */
class GeneratorProgram final : public BoardProgram {
 public:
  static constexpr double kVoltsPerAmplitudeStep = 0.0001372;
  static constexpr double kHzPerFrequencyStep = 0.235687;

  void Start(BoardPort&) override {}
  void Receive(BoardPort& board, unsigned char byte) override;

 private:
  InstrumentLineReader reader_{4};
};

}  // namespace marlix::board
