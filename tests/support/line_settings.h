#pragma once
// Line settings for a test to hand to SetCommState, from the four numbers that tell them.

#include <cstdint>

#include "comm.h"

namespace marlix::test {

/** rate in baud; parity and stop in the settings' own codes (0 none, 1 odd, ...; 0 one bit). */
inline TCommSettings LineSettings(uint32_t rate, uint8_t bits, uint8_t parity, uint8_t stop) {
  TCommSettings s;
  s.BaudRate = rate;
  s.ByteSize = bits;
  s.Parity = parity;
  s.StopBits = stop;
  return s;
}

}  // namespace marlix::test
