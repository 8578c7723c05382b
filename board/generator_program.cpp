/*
 * Scales each completed settings line to volts and hertz and hands it to the board's generator.
 */
#include "generator_program.h"

namespace marlix::board {

void GeneratorProgram::Receive(BoardPort& board, unsigned char byte) {
  const auto fields = reader_.Take(byte);
  if (!fields) return;
  const uint16_t amplitudeWord = (*fields)[0];
  const uint16_t frequencyWord = (*fields)[1];
  // Amplitude word 0x4000 gives 16384 x 0.0001372, about 2.25 V.
  board.Signals().SetGenerator((*fields)[2], amplitudeWord * kVoltsPerAmplitudeStep,
                               frequencyWord * kHzPerFrequencyStep);
}

}  // namespace marlix::board
