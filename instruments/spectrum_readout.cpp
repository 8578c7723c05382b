#include "spectrum_readout.h"

#include <algorithm>
#include <cstdio>

namespace marlix {

std::optional<SpectrumPoint> PeakOf(std::span<const SpectrumPoint> points) {
  if (points.empty()) return std::nullopt;
  // max_element keeps the first of equal values.
  return *std::max_element(points.begin(), points.end(),
                           [](const SpectrumPoint& a, const SpectrumPoint& b) { return a.Value < b.Value; });
}

std::string PeakText(const std::optional<SpectrumPoint>& peak) {
  if (!peak) return {};
  char text[48];
  std::snprintf(text, sizeof text, "peak bin %d  value %d", peak->Index, peak->Value);
  return text;
}

std::string SpectrumCsv(std::span<const SpectrumPoint> points) {
  std::string csv = "bin,re,im,magnitude,value\n";
  for (const SpectrumPoint& p : points) {
    char line[64];
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d\n", p.Index, p.Re, p.Im, p.Magnitude, p.Value);
    csv += line;
  }
  return csv;
}

}  // namespace marlix
