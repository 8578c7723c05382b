#pragma once
// What a picture of a plot says beside it: the values at the grid lines with their units, the
// settings, as texts. The same for the dialogs' saved pictures and for marlix-capture's.

#include <array>
#include <string>

#include "spectrum_model.h"

namespace marlix {

struct TPlotAxes {
  std::array<std::string, 9> X;  // at the plot's left edge, the seven grid lines and its right edge
  std::array<std::string, 5> Y;  // at the top edge, the three grid lines and the bottom edge
  std::string XPerDivision;      // "10 ms/div"
  std::string YPerDivision;      // "0.4 V/div"
};

/** Time from the frame's start across (0 s to 8 divisions), volts about the centre line up. */
TPlotAxes ScopeAxes(int sweepMs, int vertStep);
/** Frequency from 0 Hz across; up, the share of full scale on the linear scale, or dB below
    full scale on the logarithmic one (8000 display units to 20 dB). */
TPlotAxes SpectrumAxes(int spanStep, int vertStep, bool logAmp);

/** "sweep 10 ms/div  vertical 0.4 V/div  trigger 0 V rising, auto  input Recv 1" */
std::string ScopeSettingsText(int sweepMs, int vertStep, int16_t triggerLevel, bool positiveSlope, bool autoTrigger,
                              int inputPort);
/** "span 390 Hz/div  vertical 0.8 V/div  linear  persistence off  input Recv 1" */
std::string SpectrumSettingsText(int spanStep, int vertStep, bool logAmp, Persistence mode, int inputPort);

}  // namespace marlix
