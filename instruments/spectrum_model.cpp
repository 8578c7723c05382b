#include "spectrum_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "ladder.h"
#include "plot_area.h"

namespace marlix {
namespace {

constexpr std::array<Rung, 4> kVertLadder = {{
    {1, " 1.6 v/div"},
    {2, " 0.8 v/div"},
    {4, " 0.4 v/div"},
    {8, " 0.2 v/div"},
}};

constexpr std::array<Rung, 13> kSpanLadder = {{
    {1, "3900 hz/div"},
    {2, "1950 hz/div"},
    {5, " 780 hz/div"},
    {10, " 390 hz/div"},
    {20, " 195 hz/div"},
    {50, "  78 hz/div"},
    {100, "  39 hz/div"},
    {200, "  20 hz/div"},
    {500, "   8 hz/div"},
    {1000, "   4 hz/div"},
    {2000, "   2 hz/div"},
    {5000, " 0.8 hz/div"},
    {10000, " 0.4 hz/div"},
}};


/** One part of a bin, its four characters read as "%4X" reads them; none when the format
    finds nothing it can read there. */
std::optional<int16_t> ReadPart(std::string_view four) {
  // The format is given only these four characters, so it cannot read on into the next part.
  char text[5] = {};
  std::memcpy(text, four.data(), std::min<size_t>(four.size(), 4));
  unsigned value = 0;
  if (std::sscanf(text, "%4X", &value) != 1) return std::nullopt;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

}  // namespace

// "^" raises the volts per division, which is the smaller gain step.
bool SpectrumModel::VertUp() { return Step(kVertLadder, VertStep, false); }
bool SpectrumModel::VertDown() { return Step(kVertLadder, VertStep, true); }
bool SpectrumModel::SweepUp() { return Step(kSpanLadder, SpanStep, true); }
bool SpectrumModel::SweepDown() { return Step(kSpanLadder, SpanStep, false); }
void SpectrumModel::NextPort() { InputPort = static_cast<int16_t>(NextInputPort(InputPort)); }
void SpectrumModel::ClearHold() { HoldBuf.fill(0); }

std::array<uint16_t, 5> SpectrumModel::CommandFields() const {
  // The oscilloscope's trigger level, slope and automatic trigger ride in the first, second and
  // fifth fields; the spectrum program has no use for them and always gets 0, 1 and 1.
  return {0, 1, static_cast<uint16_t>(SpanStep - 1), InputWord(VertStep, InputPort), 1};
}

std::vector<SpectrumPoint> SpectrumModel::Display(std::span<const SpectrumBin> bins, bool logAmp,
                                                  Persistence mode) {
  std::vector<SpectrumPoint> points;
  points.reserve(bins.size());
  for (const SpectrumBin& b : bins) {
    if (b.Index < 0 || b.Index >= kSpectrumBins) continue;
    const int magnitude = BinMagnitude(b.Re, b.Im);
    const int16_t value = Persist(HoldBuf[static_cast<size_t>(b.Index)], AmplitudeValue(magnitude, logAmp), mode);
    points.push_back({b.Index, b.Re, b.Im, magnitude, value});
  }
  return points;
}

std::string_view VertText(int vertStep) { return TextOf(kVertLadder, vertStep); }
std::string_view SpanText(int spanStep) { return TextOf(kSpanLadder, spanStep); }

double SpectrumVoltsPerDivision(int vertStep) {
  switch (vertStep) {
    case 1: return 1.6;
    case 2: return 0.8;
    case 4: return 0.4;
    case 8: return 0.2;
    default: return 0;
  }
}

std::vector<SpectrumBin> ParseSpectrumFrame(std::string_view frameText) {
  std::vector<SpectrumBin> bins;
  bins.reserve(kSpectrumBins);
  for (int k = 0; k < kSpectrumBins; ++k) {
    const size_t at = 8 * static_cast<size_t>(k);
    if (at + 8 > frameText.size()) break;
    const std::optional<int16_t> re = ReadPart(frameText.substr(at, 4));
    const std::optional<int16_t> im = ReadPart(frameText.substr(at + 4, 4));
    // An unreadable bin is left out alone; the bins after it are still read.
    if (!re || !im) continue;
    bins.push_back({k, *re, *im});
  }
  return bins;
}

int BinMagnitude(int16_t re, int16_t im) {
  // Two parts of -32768 make 2^31, one more than a 32-bit int holds.
  const int64_t square = int64_t{re} * re + int64_t{im} * im;
  return static_cast<int>(std::sqrt(static_cast<double>(square)));
}

int16_t AmplitudeValue(int magnitude, bool logAmp) {
  // Full scale is not put through the logarithm.
  if (magnitude >= 32768) return kFullScale;
  if (!logAmp) return static_cast<int16_t>(magnitude);
  if (magnitude <= 0) return 0;
  const int v = static_cast<int>(8000.0 * std::log10(static_cast<double>(magnitude))) - 8000;
  return static_cast<int16_t>(v < 0 ? 0 : v);
}

int16_t Persist(int16_t& held, int16_t v, Persistence mode) {
  switch (mode) {
    case Persistence::MaxHold:
      if (held > v) return held;
      held = v;
      return v;
    case Persistence::Integrate: {
      // Both quotients round toward minus infinity; a new frame weighs one sixteenth.
      const int32_t kept = (int32_t{15} * held) >> 4;
      held = static_cast<int16_t>(kept + (int32_t{v} >> 4));
      return held;
    }
    case Persistence::Off:
      break;
  }
  return v;
}

int BinX(int bin) { return kPlotRect.Left + 2 * bin; }
int BinY(int16_t value) { return kPlotRect.Bottom - value / kUnitsPerPixel; }

void DrawSpectrum(PlotCanvas& canvas, std::span<const SpectrumPoint> points) {
  const PlotPen green{kPlotGreen};
  size_t first = 0;
  // One run of bins without a gap at a time.
  while (first < points.size()) {
    size_t last = first;
    while (last + 1 < points.size() && points[last + 1].Index == points[last].Index + 1) ++last;
    int x = BinX(points[first].Index);
    int y = BinY(points[first].Value);
    bool lines = false;
    if (points[first].Index == 0) {
      canvas.Line(green, kPlotRect.Left, (kPlotRect.Top + kPlotRect.Bottom) / 2, x, y);
      lines = true;
    }
    for (size_t k = first + 1; k <= last; ++k) {
      const int toX = BinX(points[k].Index);
      const int toY = BinY(points[k].Value);
      canvas.Line(green, x, y, toX, toY);
      x = toX;
      y = toY;
      lines = true;
    }
    // Before a gap the next segment of a whole frame would have begun here; a bin alone is
    // drawn as its point. Only the very last point, reached by a line, stays undrawn.
    if (last + 1 < points.size() || !lines) canvas.SetPixel(x, y, kPlotGreen);
    first = last + 1;
  }
}

}  // namespace marlix
