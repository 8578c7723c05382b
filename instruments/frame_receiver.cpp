#include "frame_receiver.h"

#include <algorithm>
#include <cstring>


namespace marlix {
namespace {

/** The bytes up to the first NUL: what a reader of the terminated buffer takes as text. */
std::span<const uint8_t> TextOf(std::span<const uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes.first(static_cast<size_t>(end - bytes.begin()));
}

}  // namespace

bool FrameReceiver::Poll(TBoardLine& line) {
  if (!line.IsOpen()) return false;
  // Nothing counts as received from a read that failed; the read has cleared its error state.
  const TLineRead read = line.Read();
  if (rxState_ == RX_FRAME_READY) return true;
  Take(read.Bytes);
  return false;
}

void FrameReceiver::Take(std::span<const uint8_t> received) {
  if (received.empty()) return;
  switch (rxState_) {
    case RX_WAIT_START: {
      const auto digit = std::find(received.begin(), received.end(), static_cast<uint8_t>(startDigit_));
      if (digit == received.end()) return;
      length_ = 0;
      Store(TextOf(received.subspan(static_cast<size_t>(digit - received.begin()) + 1)));
      rxState_ = length_ <= kFrameChars ? RX_COLLECTING : RX_FRAME_READY;
      return;
    }
    case RX_COLLECTING:
      Store(TextOf(received));
      if (length_ > 0 && frameText_[length_ - 1] == 'Q') rxState_ = RX_FRAME_READY;
      if (length_ > kFrameChars) rxState_ = RX_FRAME_READY;
      return;
    default:
      // A ready frame waits for its tick; what comes meanwhile is not used.
      return;
  }
}

void FrameReceiver::Store(std::span<const uint8_t> text) {
  const size_t room = kFrameTextSize - 1 - length_;
  const size_t take = std::min(room, text.size());
  std::memcpy(frameText_.data() + length_, text.data(), take);
  length_ += take;
  frameText_[length_] = '\0';
}

void FrameReceiver::FrameDone() {
  rxState_ = RX_COLLECTING;
  Clear();
}

void FrameReceiver::Clear() {
  length_ = 0;
  frameText_[0] = '\0';
}

}  // namespace marlix
