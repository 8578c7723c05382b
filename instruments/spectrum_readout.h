#pragma once
// What the spectrum analyzer tells about its last drawn frame beyond the trace: its peak bin,
// and the bins as comma-separated text. None of it changes what is sent to the board.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plot_area.h"

#include "spectrum_model.h"

namespace marlix {

/** The drawn bin with the largest display value, the lowest bin among equals; none for no
    bins. Bin 0 takes part: a steady voltage shows there. */
std::optional<SpectrumPoint> PeakOf(std::span<const SpectrumPoint> points);

/** "peak bin 82  value 5109"; empty for none. */
std::string PeakText(const std::optional<SpectrumPoint>& peak);

/** Hertz a division at a span step: 3900 at step 1, inversely with the step (the ladder's
    texts round: " 20 hz/div" is 19.5 Hz). */
double HzPerDivision(int spanStep);
/** The width of a bin, a 32nd of a division; the frequency of bin k is k widths. */
double BinWidthHz(int spanStep);
double BinFrequencyHz(int bin, int spanStep);
/** The frequency of a column of the plot: x = 64 is 0 Hz, bin k at x = 64 + 2k. */
double PixelFrequencyHz(int x, int spanStep);
/** The display value of a row of the plot: y = 310 is 0, 109 units a row. */
int PixelLevel(int y);

/**
 * A display value in dB below full scale (32767 is 0 dB), as the amplitude scale drew it: on
 * the linear scale 20 log10(v / 32767); on the logarithmic one each 8000 units are 20 dB, so
 * (v - 28123.4) / 400. Never above 0 dB; none for 0 on the linear scale, which has no level.
 * On the logarithmic scale 0 stands for every magnitude up to 10, so its level is at most the
 * one returned (-70.3 dB) and *atMost is set.
 */
std::optional<double> LevelDbfs(int value, bool logAmp, bool* atMost = nullptr);

/** "peak 999.4 Hz  5109 (-16.1 dBFS)": the peak's frequency, its display value and its level,
    UTF-8; empty for none. */
std::string PeakFrequencyText(const std::optional<SpectrumPoint>& peak, int spanStep, bool logAmp);
/** "pointer 1.219 kHz  5450 (-15.6 dBFS)": where the pointer stands over the plot in frequency
    and level, UTF-8; empty for none. */
std::string PointerLevelText(const std::optional<PlotPoint>& pointer, int spanStep, bool logAmp);

/** What the spectrum's file begins with: "# " and the span, the volts a division, the input,
    the amplitude scale, the persistence and the date it was saved (ISO 8601, as given). */
std::string SpectrumCsvComment(const SpectrumModel& settings, bool logAmp, Persistence mode, std::string_view date);

/** The bins as comma-separated lines: the comment line, a header
    "frequency_hz,re,im,magnitude,value", then one line a drawn bin with its frequency at the
    span step (every digit of it), its parts, its magnitude and its display value as drawn. */
std::string SpectrumCsv(std::span<const SpectrumPoint> points, int spanStep, std::string_view comment);

}  // namespace marlix
