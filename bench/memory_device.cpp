/*
 * Plays queued chunks back one per read, and keeps a raw pointer to the device whose ownership
 * passes to the line.
 */
#include "memory_device.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "board_link.h"

namespace marlix::bench {

int MemoryDevice::Read(std::span<uint8_t> buf) {
  if (chunks_.empty() || buf.empty()) return 0;
  std::string& front = chunks_.front();
  const size_t n = std::min(buf.size(), front.size());
  std::memcpy(buf.data(), front.data(), n);
  // Chunks never merge: 1500 bytes read through a 1024-byte buffer give 1024, then 476.
  if (n == front.size()) chunks_.pop_front();
  else front.erase(0, n);
  return static_cast<int>(n);
}

int MemoryDevice::Write(std::span<const uint8_t> bytes) {
  written_ += bytes.size();
  return static_cast<int>(bytes.size());
}

int MemoryDevice::Configure(const TCommSettings& settings, std::string* /*detail*/) {
  settings_ = settings;
  return 0;
}

MemoryPort::MemoryPort() {
  auto device = std::make_unique<MemoryDevice>();
  // Must precede the move, which leaves device null.
  device_ = device.get();
  line_.Attach(std::move(device));
}

}  // namespace marlix::bench
