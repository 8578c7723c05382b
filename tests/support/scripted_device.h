#pragma once
// A device for core tests: replies are scripted, writes are recorded with the tick on which
// they left, and everything runs on the tick clock of the line it is behind (a virtual one).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "board_line.h"
#include "comm.h"
#include "tick_clock.h"

namespace marlix::test {

struct TimedWrite {
  uint32_t tick;
  std::string bytes;
  bool operator==(const TimedWrite&) const = default;
};

class ScriptedDevice : public CommDevice {
 public:
  /** A device on clock (not owned, kept alive while the device is); without one, on a virtual
      clock of its own that stays at 0. */
  explicit ScriptedDevice(TickClock& clock) : clock_(&clock) {}
  ScriptedDevice() = default;

  /** Bytes that become readable once the tick clock has reached atTick. */
  void Feed(const std::string& bytes, uint32_t atTick = 0);
  /** Called after every write, to script the board's answers. */
  std::function<void(ScriptedDevice&, const std::string& written)> onWrite;
  /** A Configure result other than 0 makes the device refuse settings. */
  int configureResult = 0;
  /** While set, writes fail (-1) as on a device that stopped taking bytes; nothing is recorded. */
  bool refuseWrites = false;

  std::vector<TimedWrite> writes;
  std::vector<TCommSettings> configured;
  int reads = 0;

  /** Everything written, joined. */
  std::string Written() const;

  int Read(std::span<uint8_t> buf) override;
  int Write(std::span<const uint8_t> bytes) override;
  TCommSettings Current() const override { return current_; }
  int Configure(const TCommSettings& settings, std::string* detail) override;
  uint16_t TakeErrors() override;
  int ReadyFd() const override { return -1; }

  int errorReads = 0;  // how many times the error state was read

 private:
  struct Pending {
    uint32_t tick;
    std::string bytes;
  };
  std::deque<Pending> input_;
  TCommSettings current_;
  VirtualTickClock ownClock_;
  TickClock* clock_ = &ownClock_;
};

/** A fresh scripted device behind a line, which owns it, on the line's clock; kept by a
    pointer, valid while the line has the device. */
class ScriptedPort {
 public:
  explicit ScriptedPort(TBoardLine& line);
  ScriptedDevice& operator*() const { return *device_; }
  ScriptedDevice* operator->() const { return device_; }

 private:
  ScriptedDevice* device_;
};

}  // namespace marlix::test
