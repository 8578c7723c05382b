#pragma once
// The function generator without its dialog: how the two scroll bars' positions become the
// words sent to the board and the texts shown under the bars, and the command line of the
// settings.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marlix {

constexpr char kFuncGenDigit = '3';  // starts the board's function generator program

// The scroll bars' ranges of positions. A position grows from the top of a bar to its bottom,
// and the value taken from it is 0x8000 minus the position, so the top gives the largest value.
constexpr int kAmplFirstPosition = 1;
constexpr int kAmplLastPosition = 0x7FFF;
constexpr int kFreqFirstPosition = 0x0800;
constexpr int kFreqLastPosition = 0x7F80;
constexpr int kInitialPosition = 0x4000;  // both thumbs at set-up

constexpr double kHzPerFreqStep = 0.235687;
constexpr double kVppPerAmplStep = 0.0001372;

/** 0x8000 minus the position, the position first clamped to first..last. */
uint16_t WordOfPosition(int position, int first, int last);

/** The frequency shown, "%5.1f Hz.": "3861.5 Hz.", " 30.2 Hz.". */
std::string FreqText(double hz);
/** The amplitude shown, "%5.2f V-pp": " 2.25 V-pp". */
std::string AmplText(double vpp);

/** What a position of a bar stands for: the word sent, its value in hertz or volts peak to
    peak (the word taken as unsigned, times the step, in double precision), and its text. */
struct ScrollReading {
  uint16_t Word;
  double Value;
  std::string Text;
};

/** The frequency bar's position (clamped to its range) as word, hertz and text. */
ScrollReading FreqReading(int position);
/** The amplitude bar's position (clamped to its range) as word, volts peak to peak and text. */
ScrollReading AmplReading(int position);

/** What a scroll bar's tooltip says: the word that goes to the board and its text without the
    leading blanks: "0x4000 = 3861.5 Hz.". */
std::string ScrollTipText(const ScrollReading& reading);

/**
 * A value typed for a bar: a decimal number ("1000", "2.5", "-3", ".5"), optionally followed by
 * "k" or "K" for thousands or "m" for thousandths ("1 k", "1.5k"), and optionally by the bar's
 * unit ("Hz", "V", "Vpp", "V-pp", in any case); blanks may stand around each part. Empty for any
 * other text, and for a number too large to be a double.
 */
std::optional<double> ParseEntryValue(std::string_view text);

/** Where a typed value put a bar. */
struct EntryPosition {
  enum class Where : uint8_t { kInside, kAboveTop, kBelowBottom };
  int Position;  // the bar's position whose word comes nearest the value, within the range
  Where Place;   // kAboveTop or kBelowBottom when the value lies beyond that end
};

/** The frequency bar's position nearest a frequency in hertz; beyond an end, that end. */
EntryPosition FreqPositionOf(double hz);
/** The amplitude bar's position nearest an amplitude in volts peak to peak; beyond an end,
    that end. */
EntryPosition AmplPositionOf(double vpp);

/**
 * The waveform code of the radio buttons' states, asked in the order sine, triangle, square,
 * sawtooth: the place of the last one that is selected (0 sine, 1 triangle, 2 square,
 * 3 sawtooth), 0 when none is.
 */
uint16_t WaveformCode(std::span<const bool, 4> selected);

/**
 * The generator's settings as the dialog keeps them between two command lines. The words are
 * 0 until set-up takes the thumbs' positions.
 */
struct FuncGenModel {
  uint16_t FreqWord = 0;  // 128 (bottom of the bar) to 30720 (top)
  uint16_t AmplWord = 0;  // 1 (bottom) to 32767 (top)
  double FreqHz = 0;      // FreqWord x kHzPerFreqStep, as last shown
  double AmplVpp = 0;     // AmplWord x kVppPerAmplStep, as last shown

  /** Takes the frequency bar's position: FreqWord and FreqHz; returns the text to show. */
  std::string TakeFreqPosition(int position);
  /** Takes the amplitude bar's position: AmplWord and AmplVpp; returns the text to show. */
  std::string TakeAmplPosition(int position);

  /** The four fields of the command line: AmplWord, FreqWord, the waveform code, 0. */
  std::array<uint16_t, 4> CommandFields(uint16_t waveformCode) const;
};

}  // namespace marlix
