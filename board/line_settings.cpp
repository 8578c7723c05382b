/*
 * Checks serial settings and sizes a character in half bits.
 */
#include "line_settings.h"

namespace marlix::board {

bool LineSettings::Valid() const {
  return baudRate > 0 && dataBits >= 5 && dataBits <= 8 && parity <= 4 && stopBits <= 2;
}

uint32_t LineSettings::HalfBitsPerCharacter() const {
  const uint32_t parityBits = parity == 0 ? 0 : 1;
  const uint32_t stopHalfBits = stopBits == 0 ? 2 : stopBits == 1 ? 3 : 4;
  // With 8 data bits, no parity and stop code 0: 2 x 9 + 2 = 20.
  return 2 * (1 + dataBits + parityBits) + stopHalfBits;
}

}  // namespace marlix::board
