#include "funcgen_model.h"

#include <algorithm>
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

}  // namespace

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
  std::snprintf(word, sizeof word, "%04X", static_cast<unsigned>(reading.Word));
  const size_t start = reading.Text.find_first_not_of(' ');
  const std::string_view shown =
      start == std::string::npos ? std::string_view{} : std::string_view(reading.Text).substr(start);
  return "0x" + std::string(word) + " = " + std::string(shown);
}

uint16_t WaveformCode(std::span<const bool, 4> selected) {
  uint16_t code = 0;
  for (uint16_t i = 0; i < selected.size(); ++i)
    if (selected[i]) code = i;
  return code;
}

std::string FuncGenModel::TakeFreqPosition(int position) {
  ScrollReading reading = FreqReading(position);
  FreqWord = reading.Word;
  FreqHz = reading.Value;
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
