#pragma once
// What the instruments keep between openings and runs, in the user's configuration directory:
// whether to remember their settings at all (off unless chosen), the settings themselves, and
// the trace style, which is kept whatever "Remember settings" says.

#include <cstdint>
#include <string>
#include <vector>

#include "funcgen_model.h"
#include "line_defaults.h"
#include "scope_model.h"
#include "spectrum_model.h"

namespace marlix {

/** The file in the user's configuration directory that holds what the instruments keep. */
inline constexpr char kInstrumentSettingsFileName[] = "instruments.ini";

/** How a trace is drawn: a point a sample (the default), or a line through them, anti-aliased. */
enum class TraceStyle : uint8_t { Dots, Lines };

struct TScopeKept {
  int16_t SweepMs = 10;
  int16_t VertStep = 2;
  int16_t TriggerLevel = 0;
  bool PositiveSlope = true;
  bool AutoTrigger = true;
  int16_t InputPort = kInitialInputPort;
  bool operator==(const TScopeKept&) const = default;
};

struct TSpectrumKept {
  int16_t SpanStep = 10;
  int16_t VertStep = 2;
  bool LogAmp = false;
  Persistence Mode = Persistence::Off;
  int16_t InputPort = kInitialInputPort;
  bool operator==(const TSpectrumKept&) const = default;
};

struct TFuncGenKept {
  int Waveform = 0;                  // 0 sine, 1 triangle, 2 square, 3 sawtooth
  int AmplPosition = kInitialPosition;  // the scroll bars' positions
  int FreqPosition = kInitialPosition;
  bool operator==(const TFuncGenKept&) const = default;
};

/**
 * The kept values. Read from text in the configuration's Key=Value form: a key that is missing,
 * or whose value is not one its setting can take (a sweep off the ladder, a level beyond the
 * trigger's range or off its steps, an input beyond 7, a bar position outside its bar), leaves
 * that setting at its default, and the key is named in Rejected(). Written back as the same
 * keys.
 */
struct TInstrumentSettings {
  bool RememberSettings = false;
  TraceStyle Trace = TraceStyle::Dots;
  TScopeKept Scope;
  TSpectrumKept Spectrum;
  TFuncGenKept FuncGen;

  static TInstrumentSettings FromText(const std::string& text, std::vector<std::string>* rejected = nullptr);
  /** Every key with its value, in a fixed order. */
  std::vector<TIniValue> Values() const;
  bool operator==(const TInstrumentSettings&) const = default;
};

/** Where the file is: kInstrumentSettingsFileName in the user's configuration directory
    ($XDG_CONFIG_HOME/marlix or ~/.config/marlix); empty when no home is known. */
std::string InstrumentSettingsPath();

/** The settings in the file at path; the defaults when it cannot be read. */
TInstrumentSettings LoadInstrumentSettings(const std::string& path);
/** Writes every value into the file at path, keeping its other lines (SaveIniValues); false
    with why in *detail. */
bool SaveInstrumentSettings(const std::string& path, const TInstrumentSettings& settings, std::string* detail);

}  // namespace marlix
