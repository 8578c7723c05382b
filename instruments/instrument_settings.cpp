/*
 * Turns the text of the settings file into a TInstrumentSettings and back. FromText starts from
 * the defaults and lets a Reader replace one setting per key, checking each value before it is
 * stored, so a bad value costs only its own setting. Values makes the text form again from the
 * same word arrays, in which a word's index is the stored value. Loading runs from the path
 * through FromText, saving from Values to SaveIniValues.
 */
#include "instrument_settings.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "funcgen_model.h"
#include "ini_location.h"
#include "ini_table.h"

namespace marlix {
namespace {

/** The whole text as a decimal number; none for anything else. */
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes a minus sign but no leading blank or plus, and stops at the first character
  // it cannot use. Requiring the stop to be the text's end refuses "12ms"; a number too large for
  // int comes back as an error.
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

// Holds the table by reference and the list by pointer, so both must outlive it. With a null list,
// refused keys go unnamed.
class Reader {
 public:
  Reader(const TIniTable& table, std::vector<std::string>* rejected) : table_(table), rejected_(rejected) {}

  /** The value of a key, none when the file lacks it. */
  std::optional<std::string_view> Text(const char* key) const {
    const char* value = table_.Lookup(key);
    // Lookup's word for a key it does not find; a key whose value is literally BadValue therefore
    // counts as missing too.
    if (std::strcmp(value, "BadValue") == 0) return std::nullopt;
    return std::string_view(value);
  }

  /** Takes a number that ok accepts into *into, else names the key. */
  template <class T, class Ok>
  void Number(const char* key, T* into, Ok ok) {
    const std::optional<std::string_view> text = Text(key);
    // A missing key keeps the default and is not named, unlike a refused value.
    if (!text) return;
    const std::optional<int> n = WholeNumber(*text);
    // ok sees the int before the cast and has to keep it within T's range: 65546 would be stored
    // in an int16_t as 10.
    if (n && ok(*n)) {
      *into = static_cast<T>(*n);
      return;
    }
    Reject(key);
  }

  /** Takes one of the words into *into (the index of the word), else names the key. */
  template <class T, size_t N>
  void Word(const char* key, T* into, const char* const (&words)[N]) {
    const std::optional<std::string_view> text = Text(key);
    if (!text) return;
    // Only an exact match counts, case included. "Lines" at index 1 becomes TraceStyle::Lines; for
    // a bool, index 1 is true.
    for (size_t i = 0; i < N; ++i) {
      if (*text == words[i]) {
        *into = static_cast<T>(i);
        return;
      }
    }
    Reject(key);
  }

 private:
  void Reject(const char* key) {
    if (rejected_) rejected_->push_back(key);
  }
  const TIniTable& table_;
  std::vector<std::string>* rejected_;
};

// In these arrays the order carries the meaning: Word stores the index and Values looks the word
// up by it, so reordering them changes what existing files say.
constexpr const char* kOffOn[] = {"0", "1"};
constexpr const char* kTraceWords[] = {"Dots", "Lines"};
constexpr const char* kSlopeWords[] = {"Negative", "Positive"};
constexpr const char* kAmplitudeWords[] = {"Linear", "Log"};
constexpr const char* kPersistenceWords[] = {"Off", "MaxHold", "Integrate"};

bool IsInput(int n) { return n >= 0 && n <= 7; }
bool IsVertStep(int n) { return !VoltsText(n).empty(); }

}  // namespace

TInstrumentSettings TInstrumentSettings::FromText(const std::string& text, std::vector<std::string>* rejected) {
  const TIniTable table = TIniTable::FromText(text);
  Reader read(table, rejected);
  TInstrumentSettings s;
  read.Word("RememberSettings", &s.RememberSettings, kOffOn);
  read.Word("TraceStyle", &s.Trace, kTraceWords);
  read.Number("ScopeSweepMs", &s.Scope.SweepMs, [](int n) { return !SweepText(n).empty(); });
  read.Number("ScopeVertStep", &s.Scope.VertStep, IsVertStep);
  read.Number("ScopeTriggerLevel", &s.Scope.TriggerLevel,
              [](int n) { return n % kTriggerStep == 0 && n >= -32000 && n <= 32000; });
  read.Word("ScopeSlope", &s.Scope.PositiveSlope, kSlopeWords);
  read.Word("ScopeAutoTrigger", &s.Scope.AutoTrigger, kOffOn);
  read.Number("ScopeInput", &s.Scope.InputPort, IsInput);
  read.Number("SpectrumSpanStep", &s.Spectrum.SpanStep, [](int n) { return !SpanText(n).empty(); });
  read.Number("SpectrumVertStep", &s.Spectrum.VertStep, IsVertStep);
  read.Word("SpectrumAmplitude", &s.Spectrum.LogAmp, kAmplitudeWords);
  read.Word("SpectrumPersistence", &s.Spectrum.Mode, kPersistenceWords);
  read.Number("SpectrumInput", &s.Spectrum.InputPort, IsInput);
  read.Number("FuncGenWaveform", &s.FuncGen.Waveform, [](int n) { return n >= 0 && n <= 3; });
  read.Number("FuncGenAmplPosition", &s.FuncGen.AmplPosition,
              [](int n) { return n >= kAmplFirstPosition && n <= kAmplLastPosition; });
  read.Number("FuncGenFreqPosition", &s.FuncGen.FreqPosition,
              [](int n) { return n >= kFreqFirstPosition && n <= kFreqLastPosition; });
  return s;
}

std::vector<TIniValue> TInstrumentSettings::Values() const {
  const auto n = [](int v) { return std::to_string(v); };
  // The keys must be spelled as in FromText, or a setting would be written and never read back.
  return {
      {"RememberSettings", kOffOn[RememberSettings]},
      {"TraceStyle", kTraceWords[static_cast<int>(Trace)]},
      {"ScopeSweepMs", n(Scope.SweepMs)},
      {"ScopeVertStep", n(Scope.VertStep)},
      {"ScopeTriggerLevel", n(Scope.TriggerLevel)},
      {"ScopeSlope", kSlopeWords[Scope.PositiveSlope]},
      {"ScopeAutoTrigger", kOffOn[Scope.AutoTrigger]},
      {"ScopeInput", n(Scope.InputPort)},
      {"SpectrumSpanStep", n(Spectrum.SpanStep)},
      {"SpectrumVertStep", n(Spectrum.VertStep)},
      {"SpectrumAmplitude", kAmplitudeWords[Spectrum.LogAmp]},
      {"SpectrumPersistence", kPersistenceWords[static_cast<int>(Spectrum.Mode)]},
      {"SpectrumInput", n(Spectrum.InputPort)},
      {"FuncGenWaveform", n(FuncGen.Waveform)},
      {"FuncGenAmplPosition", n(FuncGen.AmplPosition)},
      {"FuncGenFreqPosition", n(FuncGen.FreqPosition)},
  };
}

std::string InstrumentSettingsPath() {
  const std::string dir = UserConfigDirectory(TIniEnvironment::OfProcess());
  // Without a directory the path stays empty; the file name alone would point into the root
  // directory.
  return dir.empty() ? std::string() : dir + "/" + kInstrumentSettingsFileName;
}

TInstrumentSettings LoadInstrumentSettings(const std::string& path) {
  // Only a regular file is read: a FIFO would hold the dialog up.
  std::error_code error;
  // With an error_code this does not throw, so a missing file simply gives the defaults.
  if (!std::filesystem::is_regular_file(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return TInstrumentSettings::FromText(text);
}

bool SaveInstrumentSettings(const std::string& path, const TInstrumentSettings& settings, std::string* detail) {
  // Settings still at their defaults are written too, so a value that FromText refused is replaced
  // in the file by the default that stood in for it.
  const std::vector<TIniValue> values = settings.Values();
  return SaveIniValues(path, values, detail);
}

}  // namespace marlix
