// The emulated board's input side: the monitor, its loader and the resident programs, fed the
// input as chunks of host bytes that arrive with time moving on between them.
//
// Input: a settings byte (an index into kSettings), then chunks. A chunk is a control byte,
// whose low six bits give the number of bytes that follow (0x3F instead: a change of the line
// settings, with an argument as described at ChangeSettings) and whose top two bits say how long
// the host waits before they arrive: not at all, one character time, one tick, or (a byte
// follows) 1 to 256 ticks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "board_monitor.h"
#include "fuzz_check.h"
#include "resident_programs.h"

namespace {

using marlix::board::BoardTime;
using marlix::board::LineSettings;
using marlix::board::TBoardMonitor;
using marlix::fuzz::Check;
using marlix::fuzz::FuzzInput;

constexpr LineSettings kSettings[] = {
    {9600, 8, 0, 0},   {19200, 8, 0, 0}, {115200, 8, 0, 0}, {921600, 8, 0, 0},
    {1200, 7, 2, 0},   {300, 5, 1, 1},   {57600, 8, 2, 2},  {4800, 6, 4, 2},
};
constexpr size_t kSettingsCount = sizeof kSettings / sizeof kSettings[0];

// The shortest a character can take on the line: the rate never lets bytes leave faster.
BoardTime CharacterTime(const LineSettings& settings) {
  return BoardTime{static_cast<int64_t>(uint64_t{settings.HalfBitsPerCharacter()} * 1'000'000'000u /
                                        (2 * uint64_t{settings.BaudRate}))};
}

class BoardRun {
 public:
  explicit BoardRun(const LineSettings& settings)
      : monitor_(settings), shortest_(CharacterTime(monitor_.Settings())) {}

  void Step(FuzzInput& in) {
    const uint8_t control = in.Byte();
    const size_t count = control & 0x3F;
    switch (control >> 6) {
      case 0:
        break;
      case 1:
        now_ += CharacterTime(monitor_.Settings());
        break;
      case 2:
        now_ += marlix::board::kTick;
        break;
      default:
        now_ += (in.Byte() + 1) * marlix::board::kTick;
        break;
    }
    if (count == 0x3F) {
      ChangeSettings(in);
      lastByte_ = 0;
    } else {
      const std::string_view bytes = in.Bytes(count);
      const uint64_t dropped = monitor_.DroppedBytes();
      monitor_.Receive(bytes, now_);
      if (!bytes.empty()) {
        lastByte_ = bytes.back();
        droppedBefore_ = dropped;
      }
    }
    TakeWire();
    CheckState();
  }

  // After the input: let the board send what it has queued. After a final "R" that fitted in
  // the queue, the board is in the monitor and has answered it.
  void Finish() {
    for (int n = 0; n < 10000; ++n) {
      const auto next = monitor_.NextEventTime();
      if (!next) break;
      now_ = std::max(now_, *next);
      monitor_.AdvanceTo(now_);
      TakeWire();
      CheckState();
    }
    if (lastByte_ == 'R') {
      Check(monitor_.CurrentMode() == TBoardMonitor::Mode::kMonitor && monitor_.ProgramDigit() == 0,
            "\"R\" returns the board to the monitor");
      Check(!monitor_.NextEventTime().has_value(), "the monitor goes idle once its answer is out");
      const std::string_view answer = "R\r\nMarlix> ";
      if (monitor_.DroppedBytes() == droppedBefore_)
        Check(recent_.size() >= answer.size() &&
                  recent_.compare(recent_.size() - answer.size(), answer.size(), answer) == 0,
              "\"R\" is answered with R, CR LF and the prompt");
    }
  }

 private:
  // An argument byte below 0x80 picks from kSettings; otherwise the rate (two bytes), the data
  // bits, the parity and the stop bits follow, which may not be valid at all.
  void ChangeSettings(FuzzInput& in) {
    const uint8_t pick = in.Byte();
    LineSettings settings = kSettings[pick % kSettingsCount];
    if (pick >= 0x80) {
      settings.BaudRate = in.U16();
      settings.ByteSize = in.Byte();
      settings.Parity = in.Byte();
      settings.StopBits = in.Byte();
    }
    const LineSettings before = monitor_.Settings();
    const bool taken = monitor_.SetLineSettings(settings, now_);
    Check(taken == settings.Valid(), "valid settings are taken, others refused");
    Check(monitor_.Settings() == (taken ? settings : before), "refused settings change nothing");
    if (taken) shortest_ = std::min(shortest_, CharacterTime(settings));
  }

  void TakeWire() {
    const std::string wire = monitor_.TakeWire();
    sent_ += wire.size();
    recent_ += wire;
    if (recent_.size() > 32) recent_.erase(0, recent_.size() - 32);
  }

  void CheckState() {
    Check(monitor_.PendingOutput() <= marlix::board::UartTransmitter::kCapacity,
          "the transmit queue holds at most its capacity");
    Check(static_cast<int64_t>(sent_) * shortest_.count() <= now_.count(),
          "bytes never leave faster than the line rate");
    const char digit = monitor_.ProgramDigit();
    Check(digit == 0 || marlix::board::MakeResidentProgram(digit) != nullptr, "only a resident program runs");
  }

  TBoardMonitor monitor_;
  BoardTime now_{0};
  BoardTime shortest_;
  uint64_t sent_ = 0;
  std::string recent_;  // the last bytes that left
  uint64_t droppedBefore_ = 0;  // dropped before the last chunk of bytes arrived
  char lastByte_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  BoardRun run(kSettings[in.Byte() % kSettingsCount]);
  while (!in.Done()) run.Step(in);
  run.Finish();
  return 0;
}
