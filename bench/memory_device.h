#pragma once
// A serial device in memory for the benchmarks: each read hands out the next chunk that was
// queued, writes are only counted. No descriptor, no waiting, so what a benchmark times is the
// program's own work on the bytes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "board_line.h"
#include "comm.h"
#include "non_copyable.h"
#include "tick_clock.h"

namespace marlix::bench {

class MemoryDevice : public CommDevice {
 public:
  /** The next read returns these bytes (up to the reader's buffer; the rest stays queued). */
  void Queue(std::string_view bytes) { chunks_.emplace_back(bytes); }
  bool Empty() const { return chunks_.empty(); }
  size_t Written() const { return written_; }

  int Read(std::span<uint8_t> buf) override;
  int Write(std::span<const uint8_t> bytes) override;
  TCommSettings Current() const override { return settings_; }
  int Configure(const TCommSettings& settings, std::string* detail) override;
  uint16_t TakeErrors() override { return 0; }
  int ReadyFd() const override { return -1; }

 private:
  std::deque<std::string> chunks_;
  size_t written_ = 0;
  TCommSettings settings_;
};

/** A line of its own with a fresh memory device behind it, pacing on a virtual clock, so that
    the handshake's waits pass at once. */
class MemoryPort : test::NonCopyable {
 public:
  MemoryPort();

  MemoryDevice& Device() const { return *device_; }
  TBoardLine& Line() { return line_; }

 private:
  VirtualTickClock clock_;
  TBoardLine line_{clock_};
  MemoryDevice* device_;  // owned by the line
};

}  // namespace marlix::bench
