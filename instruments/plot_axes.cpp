/*
 * Builds the texts beside a plot from the same step values that the dialogs keep. Each scale is
 * computed once as a quantity per division and multiplied out to the nine vertical and five
 * horizontal grid positions, edges included, so labels and "/div" texts agree.
 */
#include "plot_axes.h"

#include <cstdio>

#include "engineering_text.h"
#include "scope_model.h"
#include "scope_readout.h"
#include "spectrum_readout.h"

namespace marlix {
namespace {

std::string PerDivision(double value, const char* unit) { return EngineeringText(value, unit, 3) + "/div"; }

}  // namespace

TPlotAxes ScopeAxes(int sweepMs, int vertStep) {
  TPlotAxes axes;
  const double seconds = sweepMs * 1e-3;
  for (int i = 0; i < 9; ++i) axes.X[static_cast<size_t>(i)] = EngineeringText(i * seconds, "s", 3);
  const double volts = VoltsPerDivision(vertStep);
  // Row 2 is the centre line, so at 0.4 V/div the labels run 0.8, 0.4, 0, -0.4 and -0.8 V from the
  // top.
  for (int j = 0; j < 5; ++j) axes.Y[static_cast<size_t>(j)] = EngineeringText((2 - j) * volts, "V", 3);
  axes.XPerDivision = PerDivision(seconds, "s");
  axes.YPerDivision = PerDivision(volts, "V");
  return axes;
}

// vertStep affects only YPerDivision, and that only on the linear scale; the row labels are
// percent or dBFS whatever the step.
TPlotAxes SpectrumAxes(int spanStep, int vertStep, bool logAmp) {
  TPlotAxes axes;
  const double hz = HzPerDivision(spanStep);
  for (int i = 0; i < 9; ++i) axes.X[static_cast<size_t>(i)] = EngineeringText(i * hz, "Hz", 3);
  for (int j = 0; j < 5; ++j) {
    // The grid's rows from the top: 300, 225, 150, 75 and 0 pixels above the bottom.
    const int value = (4 - j) * 75 * kUnitsPerPixel;
    // The linear rows read 100, 75, 50, 25 and 0 %. In the logarithmic branch, adding 0.0 turns a
    // negative zero into a plain one, which would otherwise print as -0.0.
    char text[32];
    if (logAmp)
      std::snprintf(text, sizeof text, "%.1f dBFS", *LevelDbfs(value, true) + 0.0);
    else
      std::snprintf(text, sizeof text, "%d %%", (4 - j) * 25);
    axes.Y[static_cast<size_t>(j)] = text;
  }
  axes.XPerDivision = PerDivision(hz, "Hz");
  axes.YPerDivision = logAmp ? std::string("20 dB/8000 units") : PerDivision(SpectrumVoltsPerDivision(vertStep), "V");
  return axes;
}

std::string ScopeSettingsText(int sweepMs, int vertStep, int16_t triggerLevel, bool positiveSlope, bool autoTrigger,
                              int inputPort) {
  // The trigger level is a sample value, so it takes the vertical step to express it in volts.
  return "sweep " + PerDivision(sweepMs * 1e-3, "s") + "  vertical " + PerDivision(VoltsPerDivision(vertStep), "V") +
         "  trigger " + EngineeringText(SampleVolts(triggerLevel, vertStep), "V", 3) +
         (positiveSlope ? " rising" : " falling") + (autoTrigger ? ", auto" : "") + "  input " +
         std::string(InputLabel(inputPort));
}

std::string SpectrumSettingsText(int spanStep, int vertStep, bool logAmp, Persistence mode, int inputPort) {
  // A mode other than the two named here reads as "off".
  const char* persistence = mode == Persistence::MaxHold ? "max hold" : mode == Persistence::Integrate ? "integrate" : "off";
  return "span " + PerDivision(HzPerDivision(spanStep), "Hz") + "  vertical " +
         PerDivision(SpectrumVoltsPerDivision(vertStep), "V") + (logAmp ? "  log" : "  linear") + "  persistence " +
         persistence + "  input " + std::string(InputLabel(inputPort));
}

}  // namespace marlix
