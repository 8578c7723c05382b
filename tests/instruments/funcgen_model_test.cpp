// The function generator's scroll bars as words and texts, its waveform code and its command
// line.

#include "funcgen_model.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "command_line.h"

namespace marlix {
namespace {

struct PositionRow {
  const char* what;
  int position;
  uint16_t word;
  const char* text;
  const char* tip;
};

TEST(FuncGenBars, FrequencyPositionGivesWordAndText) {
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
    EXPECT_EQ(ScrollTipText(reading), r.tip) << r.what;
  }
  // One arrow step is one word, 0.235687 Hz.
  EXPECT_NEAR(FreqReading(kInitialPosition).Value - FreqReading(kInitialPosition + 1).Value, 0.235687, 1e-9);
}

TEST(FuncGenBars, AmplitudePositionGivesWordAndText) {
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
  for (const Row& r : {
           Row{"set-up", kInitialPosition, kInitialPosition, 0, "P4000400000000000", " 2.25 V-pp", "3861.5 Hz."},
           Row{"square", kInitialPosition, kInitialPosition, 2, "P4000400000020000", " 2.25 V-pp", "3861.5 Hz."},
           Row{"example", 24576, 8192, 1, "P2000600000010000", " 1.12 V-pp", "5792.2 Hz."},
           Row{"tops, sawtooth", kAmplFirstPosition, kFreqFirstPosition, 3, "P7FFF780000030000", " 4.50 V-pp",
               "7240.3 Hz."},
           Row{"bottoms", kAmplLastPosition, kFreqLastPosition, 0, "P0001008000000000", " 0.00 V-pp", " 30.2 Hz."},
       }) {
    FuncGenModel model;
    EXPECT_EQ(model.TakeAmplPosition(r.amplPosition), r.amplText) << r.what;
    EXPECT_EQ(model.TakeFreqPosition(r.freqPosition), r.freqText) << r.what;
    const std::string line = CommandLineText(model.CommandFields(r.waveform));
    EXPECT_EQ(line, r.line) << r.what;
    EXPECT_EQ(line.size(), 17u) << r.what;
  }
}

TEST(FuncGenBars, EachBarSetsOnlyItsOwnWord) {
  FuncGenModel model;
  model.TakeAmplPosition(kInitialPosition);
  model.TakeFreqPosition(kInitialPosition);
  model.TakeFreqPosition(kFreqFirstPosition);
  EXPECT_EQ(model.AmplWord, 0x4000);
  EXPECT_DOUBLE_EQ(model.AmplVpp, 16384 * 0.0001372);
  EXPECT_EQ(model.FreqWord, 0x7800);
  EXPECT_DOUBLE_EQ(model.FreqHz, 30720 * 0.235687);
  model.TakeAmplPosition(kAmplLastPosition);
  EXPECT_EQ(model.FreqWord, 0x7800);
  EXPECT_EQ(model.AmplWord, 1);
}

}  // namespace
}  // namespace marlix
