#pragma once
// What the spectrum analyzer tells about its last drawn frame beyond the trace: its peak bin,
// and the bins as comma-separated text. None of it changes what is sent to the board.

#include <optional>
#include <span>
#include <string>

#include "spectrum_model.h"

namespace marlix {

/** The drawn bin with the largest display value, the lowest bin among equals; none for no
    bins. Bin 0 takes part: a steady voltage shows there. */
std::optional<SpectrumPoint> PeakOf(std::span<const SpectrumPoint> points);

/** "peak bin 82  value 5109"; empty for none. */
std::string PeakText(const std::optional<SpectrumPoint>& peak);

/** The bins as comma-separated lines: a header "bin,re,im,magnitude,value", then one line a
    drawn bin with its parts, its magnitude and its display value as drawn. */
std::string SpectrumCsv(std::span<const SpectrumPoint> points);

}  // namespace marlix
