#pragma once
// The serial link to the board: the timed waits on which every exchange with the board is paced,
// the sizes and texts every line shares, and the line itself (TBoardLine, board_line.h).
//
// Everything the program ever sends to the board:
//   "R"                    first byte of every handshake; Exit of every instrument
//   "P", then the digit    the handshake, 3 ticks apart ('1' scope, '2' spectrum, '3' generator, '8' memory test)
//   "R", "\r\n", "R", "H", record lines, "L", record lines, "G"      a download
//   one typed character    the console
//   "P" + 20 hex digits    oscilloscope and spectrum analyzer command lines
//   "P" + 16 hex digits    function generator command lines

#include <cstdint>

#include "board_line.h"
#include "desktop_services.h"
#include "tick_clock.h"

namespace marlix {

/** The most bytes one read of the line puts into its receive buffer. */
constexpr int kRxReadMax = 4000;

constexpr uint16_t kInQueueSize = 4096;
constexpr uint16_t kOutQueueSize = 128;

/** The box text of a board that does not answer its handshake or a download's start. */
inline constexpr char kNotRespondingText[] = "Marlix not responding.\n\rCheck serial connection.";
/** The box text of a port that cannot be opened or set up. */
inline constexpr char kPortSetUpErrorText[] = "Error setting up COM port";

/** Waits on the clock until the (n + 1)-th tick boundary after the call; returns at once for
    n < 0. */
void WaitTicksOn(TickClock& clock, int16_t n);

}  // namespace marlix
