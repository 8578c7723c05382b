/*
 * Plays a board from memory: fed bytes queue with the tick they fall due, reads hand out what is
 * due, and writes are logged, then shown to a hook that may feed the answer.
 */
#include "scripted_device.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace marlix::test {

void ScriptedDevice::Feed(const std::string& bytes, uint32_t atTick) { input_.push_back({atTick, bytes}); }

std::string ScriptedDevice::Written() const {
  std::string all;
  for (const auto& w : writes) all += w.bytes;
  return all;
}

int ScriptedDevice::Read(std::span<uint8_t> buf) {
  ++reads;
  const uint32_t now = clock_->Now();
  size_t n = 0;
  // The signed difference survives wrap-around: now 5 against tick 0xFFFFFFFB gives 10, so the
  // bytes are due. Only the front is tested, so entries come out in feeding order, whatever their
  // ticks.
  while (n < buf.size() && !input_.empty() && static_cast<int32_t>(now - input_.front().tick) >= 0) {
    Pending& front = input_.front();
    const size_t take = std::min(buf.size() - n, front.bytes.size());
    std::memcpy(buf.data() + n, front.bytes.data(), take);
    n += take;
    front.bytes.erase(0, take);
    if (front.bytes.empty()) input_.pop_front();
  }
  return static_cast<int>(n);
}

int ScriptedDevice::Write(std::span<const uint8_t> bytes) {
  if (refuseWrites) return -1;
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  writes.push_back({clock_->Now(), text});
  if (onWrite) onWrite(*this, text);
  return static_cast<int>(bytes.size());
}

int ScriptedDevice::Configure(const TCommSettings& settings, std::string* /*detail*/) {
  // Recorded before the result is checked, so refused settings are listed too.
  configured.push_back(settings);
  if (configureResult != 0) return configureResult;
  current_ = settings;
  return 0;
}

uint16_t ScriptedDevice::TakeErrors() {
  ++errorReads;
  return 0;
}

ScriptedPort::ScriptedPort(TBoardLine& line) {
  auto device = std::make_unique<ScriptedDevice>(line.Clock());
  // Taken before the move, which leaves device null.
  device_ = device.get();
  line.Attach(std::move(device));
}

}  // namespace marlix::test
