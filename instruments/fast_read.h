#pragma once
// The read of the Fast pace: the line is read as soon as it has bytes, and a frame that the
// bytes complete is ready at once instead of on the next tick.

#include "frame_receiver.h"

namespace marlix {

class TBoardLine;

/**
 * Reads the line once (TBoardLine::Read, as FrameReceiver::Poll does: at most kRxReadMax bytes;
 * when nothing came the port's error state is cleared), and gives the bytes to the receiver at
 * once (FrameReceiver::Take), so that a frame they complete is RX_FRAME_READY on return. A
 * receiver that holds a ready frame is left as it is and the bytes are not used. Returns how
 * many bytes came, 0 when none did or the line is not open.
 */
int ReadNow(TBoardLine& line, FrameReceiver& receiver);

}  // namespace marlix
