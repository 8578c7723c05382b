#pragma once
// The framing of the serial line the board is on, and how long one character takes on it.

#include <cstdint>

namespace marlix::board {

/** Baud rate and framing, with the codes of the host's settings record. */
struct LineSettings {
  uint32_t baudRate = 9600;  // bits per second
  uint8_t dataBits = 8;      // 5 to 8
  uint8_t parity = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stopBits = 0;      // code: 0 one, 1 one and a half, 2 two

  bool operator==(const LineSettings&) const = default;

  /** True for settings a UART can be programmed with: a rate above 0, 5 to 8 data bits and
      known parity and stop-bit codes. */
  bool Valid() const;
  /** Bits on the wire per character, in half bits so that 1.5 stop bits stay exact:
      a start bit, the data bits, the parity bit if any, and the stop bits. */
  uint32_t HalfBitsPerCharacter() const;
};

}  // namespace marlix::board
