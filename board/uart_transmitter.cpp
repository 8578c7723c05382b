#include "uart_transmitter.h"

#include <algorithm>

namespace marlix::board {

UartTransmitter::UartTransmitter(const LineSettings& settings) {
  if (settings.Valid()) settings_ = settings;
}

void UartTransmitter::SetSettings(const LineSettings& settings) {
  if (!settings.Valid()) return;
  settings_ = settings;
  remainder_ = 0;
}

BoardTime UartTransmitter::NextCharacterTime() {
  const uint64_t numerator = uint64_t{settings_.HalfBitsPerCharacter()} * 1'000'000'000u + remainder_;
  const uint64_t denominator = 2 * uint64_t{settings_.BaudRate};
  remainder_ = numerator % denominator;
  return BoardTime{static_cast<int64_t>(numerator / denominator)};
}

size_t UartTransmitter::Queue(std::string_view bytes, BoardTime now) {
  const size_t room = kCapacity - queue_.size();
  const size_t taken = std::min(room, bytes.size());
  dropped_ += bytes.size() - taken;
  if (taken == 0) return 0;
  if (queue_.empty()) headDue_ = std::max(now, wireFreeAt_) + NextCharacterTime();
  queue_.insert(queue_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  return taken;
}

std::optional<BoardTime> UartTransmitter::WhenRoomFor(size_t bytes, BoardTime now) const {
  if (bytes > kCapacity) return std::nullopt;
  const size_t room = kCapacity - queue_.size();
  if (bytes <= room) return now;
  // The byte that makes the room is the (bytes - room)th in the queue; every character after
  // the head takes at most the rounded-up character time.
  const uint64_t denominator = 2 * uint64_t{settings_.BaudRate};
  const uint64_t characterCeil =
      (uint64_t{settings_.HalfBitsPerCharacter()} * 1'000'000'000u + denominator - 1) / denominator;
  const auto behindHead = static_cast<int64_t>(bytes - room - 1);
  return std::max(now, headDue_ + BoardTime{behindHead * static_cast<int64_t>(characterCeil)});
}

std::optional<BoardTime> UartTransmitter::NextDue() const {
  if (queue_.empty()) return std::nullopt;
  return headDue_;
}

size_t UartTransmitter::Release(BoardTime now, std::string& wire) {
  size_t count = 0;
  while (!queue_.empty() && headDue_ <= now) {
    wire.push_back(queue_.front());
    queue_.pop_front();
    wireFreeAt_ = headDue_;
    ++count;
    if (!queue_.empty()) headDue_ = wireFreeAt_ + NextCharacterTime();
  }
  return count;
}

void UartTransmitter::DiscardPending() {
  // The head is always on the wire: it started when it was queued or when the byte before it
  // had left, and both lie in the past.
  if (queue_.size() > 1) queue_.resize(1);
}

}  // namespace marlix::board
