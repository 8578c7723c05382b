#pragma once
// What the spectrum analyzer reads under the pointer and at its two cursors: the bin of the
// column, snapped to a peak a few pixels away, with its frequency and level, and the
// differences between the cursors in hertz and decibels. None of it changes what is sent to
// the board or drawn into the plot.

#include <optional>
#include <span>
#include <string>

#include "plot_area.h"
#include "spectrum_model.h"

namespace marlix {

/** How far the pointer reaches for a peak, in pixels either side: three bins. */
constexpr int kPeakSnapPixels = 6;

/** The bin drawn nearest to a column of the plot: bin k is at 64 + 2k, a column between two
    bins goes to the lower one; none outside the plot's columns. */
std::optional<int> BinAtColumn(int x);

/** The bin a column reads and whether it was a peak the pointer snapped to. */
struct TBinPick {
  SpectrumPoint Point;
  bool OnPeak = false;
};

/**
 * The drawn bin that a column reads: the nearest peak whose column lies within kPeakSnapPixels,
 * the higher of two as near and then the lower bin. A peak stands above its drawn neighbours, or
 * is one of a top two bins wide that stands above the bins either side; the edge of a plateau is
 * none. With no peak in reach, the bin at the column itself, or, where that bin was not drawn (a
 * garbled bin), the nearest drawn one within reach, the lower of two as near. None without a
 * frame, outside the plot's columns, or with no drawn bin within reach.
 */
std::optional<TBinPick> PickBin(std::span<const SpectrumPoint> points, int x);

/**
 * The strip's text of the pointer, UTF-8: "pointer 999.4 Hz  16384 (-6.0 dBFS)", the bin's
 * frequency and its display value and level; "pointer on peak ..." when it snapped to a peak.
 * Without a frame the pointer's own column and row are told, "pointer 1.231 kHz  16350
 * (-6.0 dBFS)" (PointerLevelText). Empty while the pointer is off the plot.
 */
std::string PointerBinText(const std::optional<PlotPoint>& pointer, std::span<const SpectrumPoint> points,
                           int spanStep, bool logAmp);

/** The two cursors of the spectrum, each on a bin. Each click places one: A, then B; a third
    starts over with A. */
struct SpectrumCursors {
  std::optional<int> A;  // bin
  std::optional<int> B;

  /** Places the next cursor at the bin PickBin gives for the column; a click that reads no bin
      places nothing and returns false. */
  bool Place(std::span<const SpectrumPoint> points, int x);
  void Clear();
  bool Any() const { return A.has_value(); }
};

/**
 * The strip's text of the cursors, UTF-8, read on the last frame: "A 999.4 Hz -6.0 dBFS" while
 * only A is placed, "A 999.4 Hz  B 1.999 kHz  \u0394f 999.4 Hz  \u0394 -14.0 dB" (B less A)
 * once both are. A level that the frame does not give (no bin drawn there, 0 on the linear
 * scale) is "\u2014", and so is a difference made of one. Empty without cursors.
 */
std::string SpectrumCursorText(const SpectrumCursors& cursors, std::span<const SpectrumPoint> points, int spanStep,
                               bool logAmp);

}  // namespace marlix
