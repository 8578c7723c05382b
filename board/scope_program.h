#pragma once
// The board's oscilloscope program: it answers each settings line from the host with one
// frame of 512 samples of the selected input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board_program.h"
#include "board_signals.h"
#include "board_time.h"
#include "frame_program.h"
#include "instrument_line.h"

namespace marlix::board {

/** One settings line of the oscilloscope, as the board reads its five fields. */
struct ScopeSettings {
  int16_t level = 0;          // trigger level, in sample units
  bool positiveSlope = true;  // field 1: 0 the falling slope, anything else the rising one
  uint32_t msPerDiv = 10;     // field value + 1: 1 to 65536
  int input = 5;              // bits 0 to 2 of the input word
  int gainCode = 4;           // bits 3 to 5 of the input word; the other bits are not read
  bool autoTrigger = true;    // field 4: anything but 0 is on

  /** The settings of a line's fields: level, slope, sweep, input word, auto. */
  static ScopeSettings FromFields(const InstrumentLineReader::Fields& fields);
  /** Volts per division of the gain code: 0.8 for code 3, halving with each code above
      (code 7 is 0.05) and doubling with each below (code 0 is 6.4). */
  double VoltsPerDiv() const;
  /** The time between two samples: 64 samples to a division. */
  BoardTime SamplePeriod() const;
};

/** A frame as the oscilloscope takes it. */
struct ScopeFrame {
  static constexpr size_t kSamples = 512;
  std::array<int16_t, kSamples> samples{};
};

/**
 * The oscilloscope's acquisition on the board's signals. Samples run one SamplePeriod() apart
 * from signal time *from on; a sample is the voltage in divisions, times 75 pixels a division
 * and 218 units a pixel, rounded and clamped to 16 bits.
 *
 * Triggering: the frame starts at the first sample that reaches the level (at or above it on
 * the rising slope, at or below on the falling one) right after a sample that had not, looked
 * for within the first kTriggerSearchSamples sample intervals. When no crossing turns up there
 * the frame starts at *from, untriggered, whether auto trigger is on or not: with auto on that
 * is the free run; with it off a real board would wait for a crossing that may never come, and
 * the host, which has no time-out, would hang in its single sweep, so the board answers
 * untriggered instead. *from moves to the sample after the frame's last.
 */
ScopeFrame AcquireScopeFrame(const TBoardSignals& signals, const ScopeSettings& settings, BoardTime* from);

/** How far the trigger search looks: four frames' worth of samples. */
constexpr size_t kTriggerSearchSamples = 4 * ScopeFrame::kSamples;

/** A voltage as the oscilloscope's sample value at a number of volts per division. */
int16_t ScopeSampleValue(double volts, double voltsPerDiv);

/**
 * The oscilloscope program, started by "P1": each command line, "P" and 20 hex digits, is
 * answered with one frame of 512 samples of four hex digits and "Q", 2049 bytes, paced and
 * queued as FrameProgram says.
 *
 * A frame's stretch of signal follows the previous frame's as FrameProgram says (a slow sweep's
 * frame covers more signal time than the line takes to carry it), so an untriggered trace moves
 * from frame to frame as it does on a real oscilloscope.
 */
class ScopeProgram final : public FrameProgram {
 public:
  static constexpr size_t kFrameBytes = 4 * ScopeFrame::kSamples + 1;

  ScopeProgram() : FrameProgram(5, kFrameBytes) {}

 private:
  std::string MakeFrame(BoardPort& board, const InstrumentLineReader::Fields& fields, BoardTime* from) override;
};

}  // namespace marlix::board
