/*
 * Passes the bytes of one read straight to the frame receiver.
 */
#include "fast_read.h"

#include "board_line.h"

namespace marlix {

int ReadNow(TBoardLine& line, FrameReceiver& receiver) {
  if (!line.IsOpen()) return 0;
  const TLineRead read = line.Read();
  if (read.Count <= 0) return 0;
  if (receiver.RxState() != RX_FRAME_READY) receiver.Take(read.Bytes);
  // Counts bytes even when a ready frame left them unused.
  return read.Count;
}

}  // namespace marlix
