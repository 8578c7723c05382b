#pragma once
// The input word and the input selector of the oscilloscope and the spectrum analyzer: which
// of the board's eight inputs is sampled, and at which gain.

#include <cstdint>
#include <string_view>

namespace marlix {

constexpr int kInputCount = 8;
constexpr int kInitialInputPort = 5;  // "Recv 1"

/** The gain code of a vertical step: 1 0x4018, 2 0x4020, 4 0x4028, 8 0x4030, any other 0x4038. */
uint16_t GainCode(int vertStep);

/** The fourth field of the command line: the gain code of the step plus the input number
    (0 to 7), so bits 0 to 2 carry the input, bits 3 to 5 the gain and bit 14 is set. */
uint16_t InputWord(int vertStep, int inputPort);

/** The label of an input ("Aux 1" ... "Recv 2"); empty for a number outside 0 to 7. */
std::string_view InputLabel(int inputPort);

/** The input after this one, 7 wrapping to 0 (and anything outside 0 to 7 going to 0). */
int NextInputPort(int inputPort);

}  // namespace marlix
