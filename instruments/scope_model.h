#pragma once
// The oscilloscope without its dialog: its settings and the ladders they move on, the command
// line that Start sends, and how a frame of 512 samples and the trigger level are drawn.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "input_selector.h"
#include "plot_canvas.h"

namespace marlix {

constexpr char kScopeDigit = '1';  // starts the board's oscilloscope program; its start digit
constexpr int kScopeSamples = 512;
constexpr int16_t kTriggerStep = 1000;
/** Samples a division of the time axis: the board takes 64 samples a division, and the plot
    draws one sample a pixel, 64 pixels a division. */
constexpr int kSamplesPerDivision = 64;

/** The time text shown at set-up; the ladder's text for 10 ms is " 10 ms/div". */
constexpr std::string_view kSetupSweepText = "10  ms/div";

/**
 * The settings that the oscilloscope sends with each command line. The operations do nothing
 * at the ends of their ranges and say whether they changed anything.
 */
struct ScopeModel {
  int16_t TriggerLevel = 0;            // moved in steps of 1000, within -32000 to 32000
  int16_t VertStep = 2;                // gain step 1, 2, 4 or 8
  int16_t SweepMs = 10;                // milliseconds per division, a rung of the ladder
  int16_t InputPort = kInitialInputPort;  // 0 to 7

  /** +1000 while the level is at most 31250. */
  bool RaiseLevel();
  /** -1000 while the level is above -31250. */
  bool LowerLevel();
  /** More volts per division: step 8 to 4 to 2 to 1. */
  bool VertUp();
  /** Fewer volts per division: step 1 to 2 to 4 to 8. */
  bool VertDown();
  /** One rung up the ladder of 13 sweep times (1 ms to 10000 ms). */
  bool SweepUp();
  bool SweepDown();
  /** The next input, 7 wrapping to 0. */
  void NextPort();

  /** The five fields of Start's command line: the trigger level, the slope (1 positive, 0
      negative), SweepMs - 1, the input word, the automatic trigger (1 on, 0 off). */
  std::array<uint16_t, 5> CommandFields(bool positiveSlope, bool autoTrigger) const;
};

/** "0.8 v/div" ... "0.1 v/div" for steps 1, 2, 4, 8; empty for any other step. */
std::string_view VoltsText(int vertStep);
/** The volts per division of a step (0.8, 0.4, 0.2, 0.1), 0 for any other step. */
double VoltsPerDivision(int vertStep);
/** "  1 ms/div" ... "10 sec/div" for the rungs of the ladder; empty for any other value. */
std::string_view SweepText(int sweepMs);

/** The time between two samples at sweepMs milliseconds a division, in seconds. */
double SamplePeriodSeconds(int sweepMs);

/** The row of a sample: 160 - v / 218, the division truncating toward zero (10 to 310). */
int SampleY(int16_t v);
/** The row of the trigger line: 160 - level / 213, truncating toward zero. */
int TriggerY(int16_t level);

struct ScopeSample {
  int Index;      // 0 to 511; drawn at x = 64 + Index
  int16_t Value;  // the group's four hexadecimal digits as a signed 16-bit value
  bool operator==(const ScopeSample&) const = default;
};

/**
 * The samples of a frame: group i is the four characters at 4i to 4i + 3 read as one
 * hexadecimal number (upper- or lower-case), taken as signed 16-bit. A whole frame gives all
 * 512. A frame that came short, or that holds characters other than hexadecimal digits, gives
 * only the groups that it covers: a group is taken when all four of its characters were
 * received and are hexadecimal digits, and any other group is left out, so nothing is drawn at
 * its x (rather than a value that the received text does not hold).
 */
std::vector<ScopeSample> ParseScopeFrame(std::string_view frameText);

/** The trigger line: dotted red with black gaps from (64, y) to (576, y), y = TriggerY. */
void DrawTriggerLine(PlotCanvas& canvas, int16_t level);
/** The oscilloscope's plot area: the graticule, then the trigger line over it. */
void DrawScopePlotArea(PlotCanvas& canvas, int16_t level);
/** Each sample as one green pixel at (64 + index, SampleY). */
void DrawScopeSamples(PlotCanvas& canvas, std::span<const ScopeSample> samples);

}  // namespace marlix
