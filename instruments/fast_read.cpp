#include "fast_read.h"

#include <algorithm>
#include <span>

#include "board_link.h"
#include "comm.h"

namespace marlix {

int ReadNow(FrameReceiver& receiver) {
  if (CommId < 0) return 0;
  int n = ReadComm(CommId, std::span(RxBuffer).first(kRxReadMax));
  if (n <= 0) {
    GetCommError(CommId, nullptr);
    return 0;
  }
  n = std::min(n, kRxReadMax);
  RxBuffer[static_cast<size_t>(n)] = 0;
  if (receiver.RxState() != RX_FRAME_READY)
    receiver.Take(std::span<const uint8_t>(RxBuffer.data(), static_cast<size_t>(n)));
  return n;
}

}  // namespace marlix
