/*
 * Moves the settings, packs them for the command line, and turns the returned text into samples
 * and pixels. The two ladders supply both the permitted values and their labels, so moves and
 * texts stay in step. ParseScopeFrame keeps each group's number as its Index, and drawing places
 * samples by it, so an unreadable group leaves a blank column instead of shifting the trace.
 */
#include "scope_model.h"

#include <algorithm>

#include "ladder.h"
#include "plot_area.h"

namespace marlix {
namespace {

// VoltsPerDivision repeats these steps as numbers, so a change to a rung has to be made there too.
constexpr std::array<Rung, 4> kVertLadder = {{
    {1, "0.8 v/div"},
    {2, "0.4 v/div"},
    {4, "0.2 v/div"},
    {8, "0.1 v/div"},
}};

constexpr std::array<Rung, 13> kSweepLadder = {{
    {1, "  1 ms/div"},
    {2, "  2 ms/div"},
    {5, "  5 ms/div"},
    {10, " 10 ms/div"},
    {20, " 20 ms/div"},
    {50, " 50 ms/div"},
    {100, "100 ms/div"},
    {200, "200 ms/div"},
    {500, "500 ms/div"},
    {1000, "1 sec/div"},
    {2000, "2 sec/div"},
    {5000, "5 sec/div"},
    {10000, "10 sec/div"},
}};


int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool ScopeModel::RaiseLevel() {
  // From 31000 the level still moves to 32000 and then stops. Testing before adding keeps the sum
  // at 32250 or less, within 16 bits.
  if (TriggerLevel > 31250) return false;
  TriggerLevel = static_cast<int16_t>(TriggerLevel + kTriggerStep);
  return true;
}

bool ScopeModel::LowerLevel() {
  if (TriggerLevel <= -31250) return false;
  TriggerLevel = static_cast<int16_t>(TriggerLevel - kTriggerStep);
  return true;
}

// "^" raises the volts per division, which is the smaller gain step.
bool ScopeModel::VertUp() { return Step(kVertLadder, VertStep, false); }
bool ScopeModel::VertDown() { return Step(kVertLadder, VertStep, true); }
bool ScopeModel::SweepUp() { return Step(kSweepLadder, SweepMs, true); }
bool ScopeModel::SweepDown() { return Step(kSweepLadder, SweepMs, false); }
void ScopeModel::NextPort() { InputPort = static_cast<int16_t>(NextInputPort(InputPort)); }

std::array<uint16_t, 5> ScopeModel::CommandFields(bool positiveSlope, bool autoTrigger) const {
  // Negative levels go out as two's complement: -1000 becomes 64536. The sweep is sent less one,
  // so 10 ms gives 9.
  return {static_cast<uint16_t>(TriggerLevel), static_cast<uint16_t>(positiveSlope ? 1 : 0),
          static_cast<uint16_t>(SweepMs - 1), InputWord(VertStep, InputPort),
          static_cast<uint16_t>(autoTrigger ? 1 : 0)};
}

std::string_view VoltsText(int vertStep) { return TextOf(kVertLadder, vertStep); }

double VoltsPerDivision(int vertStep) {
  switch (vertStep) {
    case 1: return 0.8;
    case 2: return 0.4;
    case 4: return 0.2;
    case 8: return 0.1;
    default: return 0;
  }
}

std::string_view SweepText(int sweepMs) { return TextOf(kSweepLadder, sweepMs); }

double SamplePeriodSeconds(int sweepMs) { return sweepMs * 1e-3 / kSamplesPerDivision; }

// Truncation puts counts from -217 to 217 on row 160; 32767 lands on row 10 and -32768 on row 310.
int SampleY(int16_t v) { return 160 - v / 218; }
// The divisor differs from SampleY's: a level of 32000 reaches row 10, while a sample of 32000 is
// on row 14.
int TriggerY(int16_t level) { return 160 - level / 213; }

std::vector<ScopeSample> ParseScopeFrame(std::string_view frameText) {
  std::vector<ScopeSample> samples;
  samples.reserve(kScopeSamples);
  for (int i = 0; i < kScopeSamples; ++i) {
    const size_t at = 4 * static_cast<size_t>(i);
    // Later groups would lie beyond the end as well, so the loop stops: ten characters give two
    // groups at most.
    if (at + 4 > frameText.size()) break;
    unsigned value = 0;
    bool hex = true;
    for (size_t k = 0; k < 4; ++k) {
      const int digit = HexDigit(frameText[at + k]);
      if (digit < 0) {
        hex = false;
        break;
      }
      value = value * 16 + static_cast<unsigned>(digit);
    }
    // The 16-bit casts restore the sign: FFFF is -1 and 8000 is -32768.
    if (hex) samples.push_back({i, static_cast<int16_t>(static_cast<uint16_t>(value))});
  }
  return samples;
}

void DrawTriggerLine(PlotCanvas& canvas, int16_t level) {
  const int y = TriggerY(level);
  canvas.Line({kPlotRed, PlotPen::Style::Dot, kPlotBlack}, kPlotRect.Left, y, kPlotRect.Right, y);
}

void DrawScopePlotArea(PlotCanvas& canvas, int16_t level) {
  DrawGraticule(canvas);
  DrawTriggerLine(canvas, level);
}

void DrawScopeSamples(PlotCanvas& canvas, std::span<const ScopeSample> samples) {
  for (const ScopeSample& s : samples) canvas.SetPixel(kPlotRect.Left + s.Index, SampleY(s.Value), kPlotGreen);
}

}  // namespace marlix
