/*
 * Converts bins, display values and plot pixels into frequencies, levels and text, without keeping
 * state. The peak comes from the drawn points and the pointer from a pixel, but both end in the
 * same bin width and LevelText, so their figures compare directly. A missing peak or pointer
 * becomes an empty string.
 */
#include "spectrum_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engineering_text.h"

namespace marlix {

// Compares values after persistence, so under Max Hold the peak may come from an earlier frame.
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

// A step of 0 or less gives 0 Hz instead of a division by zero. Step 10 gives 390 Hz a division
// and 12.1875 Hz a bin.
double HzPerDivision(int spanStep) { return spanStep > 0 ? kHzPerDivisionAtSpanStep1 / spanStep : 0.0; }
double BinWidthHz(int spanStep) { return HzPerDivision(spanStep) / kBinsPerDivision; }
double BinFrequencyHz(int bin, int spanStep) { return bin * BinWidthHz(spanStep); }
// Dividing by 2.0 keeps the half bin of odd columns. At step 10, x = 264 is 100 bins from the left
// edge, 1218.75 Hz.
double PixelFrequencyHz(int x, int spanStep) { return (x - kPlotRect.Left) / 2.0 * BinWidthHz(spanStep); }
// Gives the lowest value that BinY puts on this row: 5109 is drawn at row 264, which reads back as
// 5014.
int PixelLevel(int y) { return (kPlotRect.Bottom - y) * kUnitsPerPixel; }

std::optional<double> LevelDbfs(int value, bool logAmp, bool* atMost) {
  // Cleared before any return, so the caller's flag is never left over from an earlier call.
  if (atMost) *atMost = false;
  double db;
  if (logAmp) {
    // The value of a magnitude of 32767, where the logarithmic scale is 0 dB.
    const double fullScale = 8000.0 * std::log10(32767.0) - 8000.0;
    db = (value - fullScale) / 400.0;
    if (value <= 0 && atMost) *atMost = true;
  } else {
    // Zero has no finite logarithm; LevelText shows the missing result as minus infinity.
    if (value <= 0) return std::nullopt;
    db = 20.0 * std::log10(value / static_cast<double>(kFullScale));
  }
  // The logarithmic scale needs this cap: the full-scale value 32767 would otherwise come out near
  // +11.6 dB.
  return std::min(db, 0.0);
}

namespace {

std::string LevelText(int value, bool logAmp) {
  bool atMost = false;
  const std::optional<double> db = LevelDbfs(value, logAmp, &atMost);
  char text[64];
  // Adding 0.0 below turns a negative zero into a plain one, which would otherwise print with a
  // minus sign.
  if (!db)
    std::snprintf(text, sizeof text, "%d (-\u221E dBFS)", value);
  else
    std::snprintf(text, sizeof text, "%d (%s%.1f dBFS)", value, atMost ? "\u2264" : "", *db + 0.0);
  return text;
}

}  // namespace

std::string PeakFrequencyText(const std::optional<SpectrumPoint>& peak, int spanStep, bool logAmp) {
  if (!peak) return {};
  return "peak " + EngineeringText(BinFrequencyHz(peak->Index, spanStep), "Hz", 4) + "  " +
         LevelText(peak->Value, logAmp);
}

std::string PointerLevelText(const std::optional<PlotPoint>& pointer, int spanStep, bool logAmp) {
  if (!pointer) return {};
  return "pointer " + EngineeringText(PixelFrequencyHz(pointer->X, spanStep), "Hz", 4) + "  " +
         LevelText(PixelLevel(pointer->Y), logAmp);
}

std::string SpectrumCsvComment(const SpectrumModel& settings, bool logAmp, Persistence mode, std::string_view date) {
  const char* persistence = mode == Persistence::MaxHold ? "max hold" : mode == Persistence::Integrate ? "integrate" : "off";
  char text[256];
  // The string views need not end in a null character, so %.*s gets their lengths too.
  std::snprintf(text, sizeof text, "# span %s Hz/div, vertical %s V/div, input %.*s, %s amplitude, persistence %s, date %.*s",
                PlainDecimal(HzPerDivision(settings.SpanStep), 4).c_str(),
                PlainDecimal(SpectrumVoltsPerDivision(settings.VertStep), 3).c_str(),
                static_cast<int>(InputLabel(settings.InputPort).size()), InputLabel(settings.InputPort).data(),
                logAmp ? "log" : "linear", persistence, static_cast<int>(date.size()), date.data());
  return text;
}

// The comment is passed without a line break, which is added here. With no points the text is just
// the comment and the header.
std::string SpectrumCsv(std::span<const SpectrumPoint> points, int spanStep, std::string_view comment) {
  std::string csv(comment);
  csv += "\nfrequency_hz,re,im,magnitude,value\n";
  for (const SpectrumPoint& p : points) {
    char line[96];
    // A bin's frequency, 121.875 Hz divided by the span step, ends within seven decimals.
    std::snprintf(line, sizeof line, "%s,%d,%d,%d,%d\n", PlainDecimal(BinFrequencyHz(p.Index, spanStep), 7).c_str(),
                  p.Re, p.Im, p.Magnitude, p.Value);
    csv += line;
  }
  return csv;
}

}  // namespace marlix
