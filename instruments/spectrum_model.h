#pragma once
// The spectrum analyzer without its dialog: its settings and the ladders they move on, the
// command line that Start sends, how a frame of 256 bins is read, how each bin becomes a
// display value on the linear or logarithmic scale with its persistence, and how the spectrum
// is drawn.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "input_selector.h"
#include "plot_canvas.h"

namespace marlix {

constexpr char kSpectrumDigit = '2';  // starts the board's spectrum program; its start digit
constexpr int kSpectrumBins = 256;
/** The largest display value: 300 pixels, the plot's height, at kUnitsPerPixel. */
constexpr int16_t kFullScale = 32767;
constexpr int kUnitsPerPixel = 109;
/** The frequency axis: 3900 Hz a division at span step 1, inversely with the step, and the
    256 bins across the plot's eight divisions, 32 bins a division. */
constexpr double kHzPerDivisionAtSpanStep1 = 3900.0;
constexpr int kBinsPerDivision = 32;

/** The persistence modes, as the radio buttons "Off", "Max Hold" and "Integrate" select them. */
enum class Persistence : uint8_t { Off, MaxHold, Integrate };

/** One bin of a frame: its real and imaginary parts as the board sent them. */
struct SpectrumBin {
  int Index;  // 0 to 255; drawn at x = 64 + 2 Index
  int16_t Re;
  int16_t Im;
  bool operator==(const SpectrumBin&) const = default;
};

/** A bin as it was drawn: its parts, its magnitude and the display value after persistence. */
struct SpectrumPoint {
  int Index;
  int16_t Re;
  int16_t Im;
  int Magnitude;  // 0 to 46340
  int16_t Value;  // 0 to 32767
  bool operator==(const SpectrumPoint&) const = default;
};

/**
 * The settings that the spectrum analyzer sends with each command line, and the hold of its
 * persistence modes. The ladder operations do nothing at the ends of their ranges and say
 * whether they changed anything.
 */
struct SpectrumModel {
  int16_t VertStep = 2;                   // gain step 1, 2, 4 or 8
  int16_t SpanStep = 10;                  // a rung of the span ladder, 1 to 10000
  int16_t InputPort = kInitialInputPort;  // 0 to 7
  /** The held display values of Max Hold and Integrate, one per bin, never negative. */
  std::array<int16_t, kSpectrumBins> HoldBuf{};

  /** More volts per division: step 8 to 4 to 2 to 1. */
  bool VertUp();
  /** Fewer volts per division: step 1 to 2 to 4 to 8. */
  bool VertDown();
  /** One rung up the span ladder: fewer hertz per division. */
  bool SweepUp();
  /** One rung down: more hertz per division. */
  bool SweepDown();
  /** The next input, 7 wrapping to 0. */
  void NextPort();
  /** Every entry of HoldBuf to 0. */
  void ClearHold();

  /** The five fields of Start's command line: 0, 1, SpanStep - 1, the input word, 1. */
  std::array<uint16_t, 5> CommandFields() const;

  /**
   * The display values of the bins, in their order, on the scale and through the persistence
   * mode: Max Hold and Integrate read and change the bins' entries of HoldBuf, Off leaves it
   * alone.
   */
  std::vector<SpectrumPoint> Display(std::span<const SpectrumBin> bins, bool logAmp, Persistence mode);
};

/** " 1.6 v/div" ... " 0.2 v/div" for steps 1, 2, 4, 8; empty for any other step. */
std::string_view VertText(int vertStep);
/** The volts a division of a vertical step: 1.6, 0.8, 0.4, 0.2 for steps 1, 2, 4, 8; 0 for
    any other step. */
double SpectrumVoltsPerDivision(int vertStep);
/** "3900 hz/div" ... " 0.4 hz/div" for the 13 rungs of the span ladder; empty otherwise. */
std::string_view SpanText(int spanStep);

/**
 * The bins of a frame: bin k is the eight characters at 8k, its real part the first four and
 * its imaginary part the last four, each read as "%4X" reads it (up to four hexadecimal digits
 * of either case, after an optional sign) and taken as a signed 16-bit value, so "FFFF" is -1.
 * Characters after the 2048th, the closing "Q" among them, are not read.
 *
 * A frame that came short gives only the bins that its text covers, from bin 0 on; the list
 * stops before the first bin whose eight characters were not all received. A bin whose parts
 * the format cannot read is left out on its own, and the bins after it are still taken.
 * Nothing is drawn that the received text does not hold (DrawSpectrum).
 */
std::vector<SpectrumBin> ParseSpectrumFrame(std::string_view frameText);

/** The magnitude of a bin: the square root of re x re + im x im, truncated (0 to 46340). */
int BinMagnitude(int16_t re, int16_t im);

/**
 * The display value of a magnitude before persistence: 32767 for a magnitude of 32768 or more
 * on either scale; else the magnitude itself on the linear scale, and on the logarithmic one
 * trunc(8000 x log10(m)) - 8000, at least 0 (0 for m = 0).
 */
int16_t AmplitudeValue(int magnitude, bool logAmp);

/**
 * The persistence of one bin: with Max Hold the larger of the held entry and v, which the entry
 * keeps; with Integrate the entry becomes 15/16 of itself plus v/16, each quotient taken by an
 * arithmetic shift right by 4 of a 32-bit value, and that is shown; with Off v itself.
 */
int16_t Persist(int16_t& held, int16_t v, Persistence mode);

/** The column of bin k: 64 + 2k. */
int BinX(int bin);
/** The row of a display value: 310 - v / 109, truncating (0 to 32767 gives 310 up to 10). */
int BinY(int16_t value);

/**
 * The spectrum as a solid green polyline: from (64, 160), the middle of the plot's left edge,
 * a line to each point in turn. As with any line, the last point itself is not drawn; with no
 * points nothing is drawn.
 *
 * Where bins are missing (left out by ParseSpectrumFrame) no segment joins two bins across
 * them: the line stops at the bin before the gap, whose point is drawn as the next segment of
 * a whole frame would begin there, and goes on from the bin after it. So every segment between
 * two bins that are there has the pixels of a whole frame. A frame that lacks bin 0 has no
 * first line from the left edge; a bin that no line reaches or leaves is its one pixel.
 */
void DrawSpectrum(PlotCanvas& canvas, std::span<const SpectrumPoint> points);

}  // namespace marlix
