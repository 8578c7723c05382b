/*
 * Converts between scroll bar positions, 16-bit words and physical values, in both directions.
 * Going out, a position is clamped, turned into a word and multiplied by the step, and
 * FuncGenModel keeps the word and value while handing back the text. Coming in, typed text is
 * parsed to a number, which is then rounded to the nearest position. CommandFields packs whatever
 * words the model holds at that moment, so the positions have to be taken before it is called.
 */
#include "funcgen_model.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace marlix {
namespace {

std::string Format(const char* format, double value) {
  // The widest value either bar gives is 7240.3, far inside the buffer.
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  return text;
}

// The sizes are compared first because std::equal reads as many characters of word as text has.
bool SameLetters(std::string_view text, std::string_view word) {
  return text.size() == word.size() &&
         std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

/** The position whose word (0x8000 minus it) times step comes nearest the value. */
EntryPosition PositionOf(double value, double step, int first, int last) {
  // The first position carries the largest word. For 1000 Hz on the frequency bar, 1000 / 0.235687
  // rounds to 4243, which lies between 128 and 30720, so the position is 32768 - 4243 = 28525.
  const int topWord = 0x8000 - first;
  const int bottomWord = 0x8000 - last;
  // Compared as doubles first: a value far beyond the range does not fit an int.
  const double nearest = std::round(value / step);
  // Judged after rounding, so a value less than half a step past an end still counts as inside.
  if (nearest > topWord) return {first, EntryPosition::Where::kAboveTop};
  if (nearest < bottomWord) return {last, EntryPosition::Where::kBelowBottom};
  return {0x8000 - static_cast<int>(nearest), EntryPosition::Where::kInside};
}

}  // namespace

std::optional<double> ParseEntryValue(std::string_view text) {
  text = TrimLeft(text);
  // from_chars reads a minus sign but stops at a plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  // from_chars reads the number the same way whatever the desktop's locale says of decimals.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // from_chars also accepts "inf" and "nan"; a NaN would fail both range tests in PositionOf and
  // reach its cast to int.
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  // The fixed format takes no exponent: "1e3" leaves "e3" here, which the unit test below turns
  // down.
  text = TrimLeft(text.substr(static_cast<size_t>(end - text.data())));
  // A multiplier is one letter before the unit or at the end: "1.5k", "1 kHz", but "1 V" is volts.
  if (!text.empty() && (text.front() == 'k' || text.front() == 'K' || text.front() == 'm')) {
    const std::string_view rest = TrimLeft(text.substr(1));
    if (rest.empty() || rest.front() == 'H' || rest.front() == 'h' || rest.front() == 'V' || rest.front() == 'v') {
      // Done while text still begins with the multiplier; the next line drops it.
      value *= text.front() == 'm' ? 0.001 : 1000.0;
      text = rest;
    }
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && !SameLetters(text, "Hz") && !SameLetters(text, "V") && !SameLetters(text, "Vpp") &&
      !SameLetters(text, "V-pp"))
    return std::nullopt;
  return value;
}

EntryPosition FreqPositionOf(double hz) {
  return PositionOf(hz, kHzPerFreqStep, kFreqFirstPosition, kFreqLastPosition);
}

EntryPosition AmplPositionOf(double vpp) {
  return PositionOf(vpp, kVppPerAmplStep, kAmplFirstPosition, kAmplLastPosition);
}

uint16_t WordOfPosition(int position, int first, int last) {
  return static_cast<uint16_t>(0x8000 - std::clamp(position, first, last));
}

std::string FreqText(double hz) { return Format("%5.1f Hz.", hz); }

std::string AmplText(double vpp) { return Format("%5.2f V-pp", vpp); }

ScrollReading FreqReading(int position) {
  const uint16_t word = WordOfPosition(position, kFreqFirstPosition, kFreqLastPosition);
  const double hz = static_cast<double>(word) * kHzPerFreqStep;
  return {word, hz, FreqText(hz)};
}

ScrollReading AmplReading(int position) {
  const uint16_t word = WordOfPosition(position, kAmplFirstPosition, kAmplLastPosition);
  const double vpp = static_cast<double>(word) * kVppPerAmplStep;
  return {word, vpp, AmplText(vpp)};
}

std::string ScrollTipText(const ScrollReading& reading) {
  char word[8];
  // Four digits hold any 16-bit word, and smaller ones are padded: 128 gives 0080.
  std::snprintf(word, sizeof word, "%04X", static_cast<unsigned>(reading.Word));
  const size_t start = reading.Text.find_first_not_of(' ');
  const std::string_view shown =
      start == std::string::npos ? std::string_view{} : std::string_view(reading.Text).substr(start);
  return "0x" + std::string(word) + " = " + std::string(shown);
}

uint16_t WaveformCode(std::span<const bool, 4> selected) {
  uint16_t code = 0;
  // Runs to the end, so a later selected entry overrides an earlier one.
  for (uint16_t i = 0; i < selected.size(); ++i)
    if (selected[i]) code = i;
  return code;
}

std::string FuncGenModel::TakeFreqPosition(int position) {
  ScrollReading reading = FreqReading(position);
  FreqWord = reading.Word;
  FreqHz = reading.Value;
  // Returning a member of a local does not move it implicitly; without std::move the text would be
  // copied.
  return std::move(reading.Text);
}

std::string FuncGenModel::TakeAmplPosition(int position) {
  ScrollReading reading = AmplReading(position);
  AmplWord = reading.Word;
  AmplVpp = reading.Value;
  return std::move(reading.Text);
}

std::array<uint16_t, 4> FuncGenModel::CommandFields(uint16_t waveformCode) const {
  return {AmplWord, FreqWord, waveformCode, 0};
}

}  // namespace marlix
