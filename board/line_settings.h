#pragma once
// The framing of the serial line the board is on, and how long one character takes on it: the
// host's own settings type, so that what a line is set to reaches the emulator unchanged.

#include "comm.h"

namespace marlix::board {

/** Baud rate and framing, with the codes of the host's settings record. */
using LineSettings = TLineSettings;

}  // namespace marlix::board
