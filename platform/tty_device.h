#pragma once
// A POSIX tty behind a comm id: serial adapters, on-board UARTs and pseudo-terminals,
// driven with termios2 so that any baud rate the device accepts can be set.

#include <cstdint>
#include <memory>
#include <string>

#include "comm.h"

namespace marlix {

/** The termios fields that a settings record decides, independent of the kernel's headers. */
struct TtyTermios {
  uint32_t iflag = 0;
  uint32_t oflag = 0;
  uint32_t cflag = 0;
  uint32_t lflag = 0;
  uint32_t ispeed = 0;
  uint32_t ospeed = 0;
};

/**
 * Translates a settings record into raw-mode termios fields (no echo, no line editing, no
 * translation of CR or LF, no flow control, receiver on, modem lines ignored), with the baud
 * rate as an arbitrary rate. Returns 0, or kIeBaudRate (rate 0), kIeByteSize (not 5 to 8),
 * kIeDefault (unknown parity or stop-bit code, or one and a half stop bits with more than 5
 * data bits, which serial hardware cannot do).
 */
int TermiosFromSettings(const TCommSettings& settings, TtyTermios& termios);

}  // namespace marlix
