// The function generator's scroll bars as words and texts, its waveform code and its command
// line.

#include "funcgen_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "command_line.h"
#include "named_case.h"

namespace marlix {
namespace {

// Checks how scroll bar positions become 16-bit words, values and texts, and how typed values find
// their way back to a position. A bar runs downwards, so its word is 0x8000 less the position,
// held within the bar's ends; the value is the word times a fixed step. FuncGenModel keeps the two
// words between calls, and CommandFields puts them into the line together with the waveform code.
// Typed entries go through ParseEntryValue for the number, and FreqPositionOf or AmplPositionOf
// for the place.
struct PositionRow {
  const char* what;
  int position;
  uint16_t word;
  const char* text;
  const char* tip;
};

TEST(FuncGenBars, FrequencyPositionGivesWordAndText) {
  // Position 8192 gives 32768 - 8192 = 24576, or 0x6000, and 24576 x 0.235687 = 5792.2 Hz. The
  // last two rows lie past the ends and give the same readings as the ends.
  for (const PositionRow& r : {
           PositionRow{"top", kFreqFirstPosition, 0x7800, "7240.3 Hz.", "0x7800 = 7240.3 Hz."},
           PositionRow{"set-up", kInitialPosition, 0x4000, "3861.5 Hz.", "0x4000 = 3861.5 Hz."},
           PositionRow{"one step down from set-up", kInitialPosition + 1, 0x3FFF, "3861.3 Hz.",
                       "0x3FFF = 3861.3 Hz."},
           PositionRow{"example", 8192, 0x6000, "5792.2 Hz.", "0x6000 = 5792.2 Hz."},
           PositionRow{"about 1 kHz", 0x8000 - 4243, 4243, "1000.0 Hz.", "0x1093 = 1000.0 Hz."},
           PositionRow{"bottom", kFreqLastPosition, 0x0080, " 30.2 Hz.", "0x0080 = 30.2 Hz."},
           PositionRow{"above the range", 0, 0x7800, "7240.3 Hz.", "0x7800 = 7240.3 Hz."},
           PositionRow{"below the range", 0x8000, 0x0080, " 30.2 Hz.", "0x0080 = 30.2 Hz."},
       }) {
    const ScrollReading reading = FreqReading(r.position);
    EXPECT_EQ(reading.Word, r.word) << r.what;
    EXPECT_EQ(reading.Text, r.text) << r.what;
    // The bar's text pads short numbers with a blank to five characters, as in the bottom row; the
    // tip has the number without that blank.
    EXPECT_EQ(ScrollTipText(reading), r.tip) << r.what;
  }
  // One arrow step is one word, 0.235687 Hz.
  EXPECT_NEAR(FreqReading(kInitialPosition).Value - FreqReading(kInitialPosition + 1).Value, 0.235687, 1e-9);
}

TEST(FuncGenBars, AmplitudePositionGivesWordAndText) {
  // The step here is 0.0001372 V, so 0x2000 = 8192 gives 1.12. The lowest word is 1 and not 0,
  // though its text rounds to 0.00.
  for (const PositionRow& r : {
           PositionRow{"top", kAmplFirstPosition, 0x7FFF, " 4.50 V-pp", "0x7FFF = 4.50 V-pp"},
           PositionRow{"set-up", kInitialPosition, 0x4000, " 2.25 V-pp", "0x4000 = 2.25 V-pp"},
           PositionRow{"example", 24576, 0x2000, " 1.12 V-pp", "0x2000 = 1.12 V-pp"},
           PositionRow{"bottom", kAmplLastPosition, 0x0001, " 0.00 V-pp", "0x0001 = 0.00 V-pp"},
           PositionRow{"above the range", -5, 0x7FFF, " 4.50 V-pp", "0x7FFF = 4.50 V-pp"},
           PositionRow{"below the range", 0x8000, 0x0001, " 0.00 V-pp", "0x0001 = 0.00 V-pp"},
       }) {
    const ScrollReading reading = AmplReading(r.position);
    EXPECT_EQ(reading.Word, r.word) << r.what;
    EXPECT_EQ(reading.Text, r.text) << r.what;
    EXPECT_EQ(ScrollTipText(reading), r.tip) << r.what;
  }
}

TEST(FuncGenBars, WaveformCodeIsTheLastSelectedButton) {
  struct Row {
    std::array<bool, 4> selected;  // sine, triangle, square, sawtooth
    uint16_t code;
  };
  // With several buttons selected the highest index wins, and with none the code is 0, the same as
  // for sine.
  for (const Row& r : {Row{{true, false, false, false}, 0}, Row{{false, true, false, false}, 1},
                       Row{{false, false, true, false}, 2}, Row{{false, false, false, true}, 3},
                       Row{{false, false, false, false}, 0}, Row{{true, true, true, false}, 2},
                       Row{{false, true, false, true}, 3}}) {
    EXPECT_EQ(WaveformCode(r.selected), r.code)
        << r.selected[0] << r.selected[1] << r.selected[2] << r.selected[3];
  }
}

TEST(FuncGenBars, CommandLineCarriesAmplitudeFrequencyWaveformAndZero) {
  struct Row {
    const char* what;
    int amplPosition;
    int freqPosition;
    uint16_t waveform;
    const char* line;
    const char* amplText;
    const char* freqText;
  };
  // In the example row 2000 is the amplitude, 6000 the frequency, 0001 the triangle and 0000 the
  // closing field.
  for (const Row& r : {
           Row{"set-up", kInitialPosition, kInitialPosition, 0, "P4000400000000000", " 2.25 V-pp", "3861.5 Hz."},
           Row{"square", kInitialPosition, kInitialPosition, 2, "P4000400000020000", " 2.25 V-pp", "3861.5 Hz."},
           Row{"example", 24576, 8192, 1, "P2000600000010000", " 1.12 V-pp", "5792.2 Hz."},
           Row{"tops, sawtooth", kAmplFirstPosition, kFreqFirstPosition, 3, "P7FFF780000030000", " 4.50 V-pp",
               "7240.3 Hz."},
           Row{"bottoms", kAmplLastPosition, kFreqLastPosition, 0, "P0001008000000000", " 0.00 V-pp", " 30.2 Hz."},
       }) {
    FuncGenModel model;
    // Both positions must be taken before CommandFields, which builds the line from the words
    // stored here.
    EXPECT_EQ(model.TakeAmplPosition(r.amplPosition), r.amplText) << r.what;
    EXPECT_EQ(model.TakeFreqPosition(r.freqPosition), r.freqText) << r.what;
    const std::string line = CommandLineText(model.CommandFields(r.waveform));
    EXPECT_EQ(line, r.line) << r.what;
    // One P and four fields of four digits.
    EXPECT_EQ(line.size(), 17u) << r.what;
  }
}

TEST(FuncGenBars, EachBarSetsOnlyItsOwnWord) {
  FuncGenModel model;
  model.TakeAmplPosition(kInitialPosition);
  model.TakeFreqPosition(kInitialPosition);
  // Moves the frequency alone; the amplitude's word and value must stay at the set-up.
  model.TakeFreqPosition(kFreqFirstPosition);
  EXPECT_EQ(model.AmplWord, 0x4000);
  // The stored value is the exact product, not the number rounded for the text.
  EXPECT_DOUBLE_EQ(model.AmplVpp, 16384 * 0.0001372);
  EXPECT_EQ(model.FreqWord, 0x7800);
  EXPECT_DOUBLE_EQ(model.FreqHz, 30720 * 0.235687);
  model.TakeAmplPosition(kAmplLastPosition);
  EXPECT_EQ(model.FreqWord, 0x7800);
  EXPECT_EQ(model.AmplWord, 1);
}

// --- Typed values ------------------------------------------------------------------------------

struct ParseCase : test::NamedCase {
  const char* text;
  // Empty when the text must be refused as a whole; no part of it is then used.
  std::optional<double> value;
};

class EntryText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(EntryText, ReadsANumberWithItsMultiplierAndUnitOrNothing) {
  const ParseCase& c = GetParam();
  const std::optional<double> value = ParseEntryValue(c.text);
  // Stops here on a mismatch, so the value below is not taken from an empty result.
  ASSERT_EQ(value.has_value(), c.value.has_value()) << '"' << c.text << '"';
  if (c.value) {
    EXPECT_DOUBLE_EQ(*value, *c.value) << c.text;
  }
}

// A number may be followed by one multiplier, k or m, and then a unit, with blanks between and
// around them: 7.2 khz is 7200 and 250 mV is 0.25. Upper and lower case both occur for k and the
// units. An exponent, a decimal comma, a second multiplier, an unknown unit or a multiplier with
// no number gives nothing.
INSTANTIATE_TEST_SUITE_P(
    FuncGenEntry, EntryText,
    ::testing::Values(ParseCase{"Plain", "1000", 1000}, ParseCase{"KiloWithBlank", "1 k", 1000},
                      ParseCase{"KiloFraction", "1.5k", 1500}, ParseCase{"CapitalKilo", "2K", 2000},
                      ParseCase{"Fraction", "2.5", 2.5}, ParseCase{"LeadingPoint", ".5", 0.5},
                      ParseCase{"BlanksAround", "  440  ", 440}, ParseCase{"Hertz", "440 Hz", 440},
                      ParseCase{"KiloHertz", "1kHz", 1000}, ParseCase{"KiloBlankHertz", "7.2 khz", 7200},
                      ParseCase{"Volts", "2.5 V", 2.5}, ParseCase{"VoltsPeakToPeak", "2.5 V-pp", 2.5},
                      ParseCase{"Vpp", "3vpp", 3}, ParseCase{"Milli", "250m", 0.25},
                      ParseCase{"MilliVolts", "250 mV", 0.25}, ParseCase{"Negative", "-5", -5},
                      ParseCase{"PlusSign", "+12", 12}, ParseCase{"Empty", "", std::nullopt},
                      ParseCase{"OnlyBlanks", "   ", std::nullopt}, ParseCase{"Word", "abc", std::nullopt},
                      ParseCase{"TwoPoints", "1..2", std::nullopt}, ParseCase{"Comma", "1,5", std::nullopt},
                      ParseCase{"Exponent", "1e3", std::nullopt}, ParseCase{"OnlyKilo", "k", std::nullopt},
                      ParseCase{"OtherUnit", "5 A", std::nullopt}, ParseCase{"TwoNumbers", "1 2", std::nullopt},
                      ParseCase{"KiloTwice", "1kk", std::nullopt}),
    test::CaseName());

/** The word of a bar whose value comes nearest the asked one, found by trying every word. */
int NearestWord(double value, double step, int lowWord, int highWord) {
  // Starts at the low end, so a value below the range ends there, and one above it climbs to the
  // high end. On a tie the lower word stays, because only a smaller distance replaces it.
  int best = lowWord;
  for (int word = lowWord; word <= highWord; ++word)
    if (std::fabs(word * step - value) < std::fabs(best * step - value)) best = word;
  return best;
}

// A typed value for one of the two bars and the place it must be given: inside the range, or
// beyond one of its ends.
struct PlaceCase : test::NamedCase {
  bool frequency;
  double value;
  EntryPosition::Where where;
};

class EntryPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(EntryPlace, TakesThePositionWhoseWordComesNearestOrTheEndBeyond) {
  const PlaceCase& c = GetParam();
  // Step and end words are written out here, so the expected word does not depend on the functions
  // under test.
  const double step = c.frequency ? 0.235687 : 0.0001372;
  const int lowWord = c.frequency ? 0x0080 : 0x0001;
  const int highWord = c.frequency ? 0x7800 : 0x7FFF;
  const EntryPosition at = c.frequency ? FreqPositionOf(c.value) : AmplPositionOf(c.value);
  // Turns the position back into a word. 1000 Hz is nearest to word 4243, so the position must be
  // 32768 - 4243 = 28525.
  EXPECT_EQ(0x8000 - at.Position, NearestWord(c.value, step, lowWord, highWord));
  // The position alone cannot tell a value at the end from one beyond it, since both give the end;
  // the place does.
  EXPECT_EQ(at.Place, c.where);
}

using Where = EntryPosition::Where;
// Whether a value counts as inside is decided after rounding to a word. The top is 30720 x
// 0.235687 = 7240.305 Hz, so 7240.35 is less than half a step above it and still inside. Zero
// volts is a whole step under the lowest word, 1, and so lies below the bottom.
INSTANTIATE_TEST_SUITE_P(
    FuncGenEntry, EntryPlace,
    ::testing::Values(PlaceCase{"OneKiloHertz", true, 1000, Where::kInside},
                      PlaceCase{"SetUpFrequency", true, 3861.5, Where::kInside},
                      PlaceCase{"Top", true, 7240.3, Where::kInside}, PlaceCase{"Bottom", true, 30.2, Where::kInside},
                      PlaceCase{"JustAboveTheTopRoundsToIt", true, 7240.35, Where::kInside},
                      PlaceCase{"AboveTheTop", true, 8000, Where::kAboveTop},
                      PlaceCase{"FarAboveTheTop", true, 1e9, Where::kAboveTop},
                      PlaceCase{"BelowTheBottom", true, 10, Where::kBelowBottom},
                      PlaceCase{"NegativeFrequency", true, -100, Where::kBelowBottom},
                      PlaceCase{"TwoAndAHalfVolts", false, 2.5, Where::kInside},
                      PlaceCase{"OneVolt", false, 1, Where::kInside},
                      PlaceCase{"LargestAmplitude", false, 4.4956, Where::kInside},
                      PlaceCase{"SmallestAmplitude", false, 0.0001372, Where::kInside},
                      PlaceCase{"AboveTheLargest", false, 5, Where::kAboveTop},
                      PlaceCase{"ZeroVolts", false, 0, Where::kBelowBottom}),
    test::CaseName());

}  // namespace
}  // namespace marlix
