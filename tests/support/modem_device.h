#pragma once
// A scripted device with modem lines: its inputs change on the tick clock as scripted, and
// every ask, change of an output, break and break state is written into a record that outlives the device,
// so that a test sees what a line did to each device it opened.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "scripted_device.h"

namespace marlix::test {

/** What the devices of a test were asked and told. */
struct ModemRecord {
  std::vector<uint32_t> asked;                       // the tick of every ModemLines
  std::vector<std::pair<uint8_t, uint8_t>> outputs;  // every SetModemOutputs: mask, lines
  std::vector<int> breaks;                           // every SendBreak's length in ms
  std::vector<bool> breakStates;                     // every SetBreak: on, or off
  bool setBreak = true;                              // false: SetBreak fails, as on a device without it
  int opened = 0;                                    // devices made on this record
};

class ModemDevice : public ScriptedDevice {
 public:
  /** A device whose lines are lines until scripted otherwise; DTR and RTS are raised, as a
      tty raises them when it is opened. */
  ModemDevice(TickClock& clock, ModemRecord& record, uint8_t lines = kModemDtr | kModemRts)
      : ScriptedDevice(clock),
        clock_(clock),
        record_(record),
        inputs_(lines & kInputs),
        outputs_(lines & (kModemDtr | kModemRts)) {
    ++record_.opened;
  }

  /** From atTick on, the inputs (CTS, DSR, DCD, RI) are inputs; the outputs stay as set. */
  void InputsFrom(uint32_t atTick, uint8_t inputs) { inputsAt_[atTick] = inputs; }

  std::string ModemControlMissing() const override { return {}; }
  int ModemLines() override {
    record_.asked.push_back(clock_.Now());
    uint8_t inputs = inputs_;
    for (const auto& [tick, later] : inputsAt_)
      if (static_cast<int32_t>(clock_.Now() - tick) >= 0) inputs = later;
    return (inputs & kInputs) | outputs_;
  }
  int SetModemOutputs(uint8_t mask, uint8_t lines) override {
    record_.outputs.emplace_back(mask, lines);
    outputs_ = static_cast<uint8_t>((outputs_ & ~mask) | (lines & mask));
    return 0;
  }
  int SendBreak(int ms) override {
    record_.breaks.push_back(ms);
    return 0;
  }
  int SetBreak(bool on) override {
    if (!record_.setBreak) return -1;
    record_.breakStates.push_back(on);
    return 0;
  }

 private:
  static constexpr uint8_t kInputs = kModemCts | kModemDsr | kModemDcd | kModemRi;
  TickClock& clock_;
  ModemRecord& record_;
  uint8_t inputs_;
  uint8_t outputs_;
  std::map<uint32_t, uint8_t> inputsAt_;  // by tick, ordered
};

}  // namespace marlix::test
