// The oscilloscope's ladders, and where samples and the trigger level are drawn.

#include "named_case.h"
#include "scope_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vert_ladder.h"

namespace marlix {
namespace {

using test::Repeat;

// Steps the settings of ScopeModel to both ends of their ranges and checks how frame text becomes
// rows on the screen. The step methods return whether they moved, so the tests use them as loop
// conditions and count the steps. ParseScopeFrame turns groups of four hex digits into indexed
// samples and SampleY gives the row of a value, while TriggerY maps the trigger level with a scale
// of its own.
TEST(ScopeLadders, SweepWalksItsThirteenRungsBothWaysAndStopsAtTheEnds) {
  ScopeModel model;
  while (model.SweepDown()) {
  }
  EXPECT_EQ(model.SweepMs, 1);
  // The lowest rung goes in first because SweepUp moves before the text is read: 1 + 12 steps give
  // 13 labels.
  std::vector<std::string> up{std::string(SweepText(model.SweepMs))};
  while (model.SweepUp()) up.emplace_back(SweepText(model.SweepMs));
  const std::vector<std::string> expected{"  1 ms/div", "  2 ms/div", "  5 ms/div", " 10 ms/div", " 20 ms/div",
                                          " 50 ms/div", "100 ms/div", "200 ms/div", "500 ms/div", "1 sec/div",
                                          "2 sec/div",  "5 sec/div",  "10 sec/div"};
  EXPECT_EQ(up, expected);
  EXPECT_EQ(model.SweepMs, 10000);
  EXPECT_FALSE(model.SweepUp());
  EXPECT_EQ(model.SweepMs, 10000);
  int downs = 0;
  while (model.SweepDown()) ++downs;
  EXPECT_EQ(downs, 12);
  EXPECT_EQ(model.SweepMs, 1);
}

TEST(ScopeLadders, SetUpShowsTenMillisecondsWithItsOwnSpacing) {
  EXPECT_EQ(ScopeModel{}.SweepMs, 10);
  EXPECT_NE(kSetupSweepText, SweepText(10));
  EXPECT_EQ(kSetupSweepText, "10  ms/div");
}

TEST(ScopeLadders, VerticalUpRaisesTheVoltsPerDivision) {
  // A row holds the step before, whether to go up, the step after, whether it moved, and the
  // label. The step divides 0.8 V, so going up halves it: from 0.8 / 2 = 0.4 to 0.8 / 1 = 0.8.
  test::ExpectVertSteps<ScopeModel>({{2, true, 1, true, "0.8 v/div"}, {1, true, 1, false, "0.8 v/div"},
                                      {4, true, 2, true, "0.4 v/div"}, {8, true, 4, true, "0.2 v/div"},
                                      {1, false, 2, true, "0.4 v/div"}, {2, false, 4, true, "0.2 v/div"},
                                      {4, false, 8, true, "0.1 v/div"}, {8, false, 8, false, "0.1 v/div"}},
                                     [](int16_t step) { return std::string(VoltsText(step)); });
}

TEST(ScopeLadders, TriggerLevelStopsAtPlusAndMinus32000) {
  ScopeModel model;
  // Steps of 1000 from an initial level of 0: 32 reach 32000, and 64 then cross to -32000.
  int raises = 0;
  while (model.RaiseLevel()) ++raises;
  EXPECT_EQ(raises, 32);
  EXPECT_EQ(model.TriggerLevel, 32000);
  int lowers = 0;
  while (model.LowerLevel()) ++lowers;
  EXPECT_EQ(lowers, 64);
  EXPECT_EQ(model.TriggerLevel, -32000);
  // A level set off the ladder still never leaves the 16-bit range.
  model.TriggerLevel = 31250;
  // 31250 + 1000 = 32250 passes the ladder's end but fits; another step would make 33250, more
  // than the 32767 an int16_t holds.
  EXPECT_TRUE(model.RaiseLevel());
  EXPECT_EQ(model.TriggerLevel, 32250);
  EXPECT_FALSE(model.RaiseLevel());
  model.TriggerLevel = -31249;
  EXPECT_TRUE(model.LowerLevel());
  EXPECT_EQ(model.TriggerLevel, -32249);
  EXPECT_FALSE(model.LowerLevel());
}

struct SampleRow : test::NamedCase {
  const char* group;
  int16_t value;
  int y;
};

class SampleToPixel : public ::testing::TestWithParam<SampleRow> {};

TEST_P(SampleToPixel, AWholeFrameOfTheGroupDrawsOnItsRow) {
  const SampleRow& r = GetParam();
  // The closing Q adds no sample.
  const std::vector<ScopeSample> samples = ParseScopeFrame(Repeat(r.group, 512) + "Q");
  ASSERT_EQ(samples.size(), 512u);
  for (int i : {0, 1, 255, 511}) {
    EXPECT_EQ(samples[static_cast<size_t>(i)], (ScopeSample{i, r.value})) << i;
  }
  EXPECT_EQ(SampleY(r.value), r.y);
}

// Groups are 16-bit two's complement, so FF26 is -218. Division by 218 rounds toward zero, which
// keeps -217 to 217 on row 160.
INSTANTIATE_TEST_SUITE_P(Scope, SampleToPixel,
                         ::testing::Values(SampleRow{"Group0000", "0000", 0, 160},
                                           SampleRow{"Group00D9", "00D9", 217, 160},
                                           SampleRow{"Group00DA", "00DA", 218, 159},
                                           SampleRow{"GroupFF27", "FF27", -217, 160},
                                           SampleRow{"GroupFF26", "FF26", -218, 161},
                                           SampleRow{"Group7FFF", "7FFF", 32767, 10},
                                           SampleRow{"Group8000", "8000", -32768, 310},
                                           SampleRow{"Groupff26", "ff26", -218, 161},
                                           SampleRow{"Group7fFf", "7fFf", 32767, 10}),
                         test::CaseName());

TEST(TriggerLine, RowOfTheLevel) {
  struct Row {
    int16_t level;
    int y;
  };
  // A row is 213 counts here against 218 for samples: level 213 gives row 159, while a sample of
  // 213 stays on 160.
  for (const Row r : {Row{0, 160}, Row{1000, 156}, Row{-1000, 164}, Row{212, 160}, Row{213, 159}, Row{-213, 161},
                      Row{32000, 10}, Row{-32000, 310}}) {
    EXPECT_EQ(TriggerY(r.level), r.y) << r.level;
  }
}

TEST(ScopeFrame, OnlyTheGroupsTheReceivedTextCoversAreDrawn) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<ScopeSample> samples;
  };
  // A rejected group still takes up its index: zz12 uses 1, so 7FFF keeps 2 and its column. The
  // last text splits into "-001", " 001" and "0x10", forms that strtol would accept in base 16.
  const std::vector<Row> rows{
      {"Empty", "", {}},
      {"TwoGroupsAndQ", "00DA7FFFQ", {{0, 218}, {1, 32767}}},
      {"HalfAGroup", "00DA7F", {{0, 218}}},
      {"NonHexGroupIsLeftOut", "00DAzz127FFFQ", {{0, 218}, {2, 32767}}},
      {"PartlyHexGroupIsLeftOut", "12Z48000", {{1, -32768}}},
      {"SignsAndBlanksAreNotDigits", "-001 0010x10", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(ParseScopeFrame(r.text), r.samples) << r.name;

  // Text beyond the 512th group is not part of the frame.
  const std::vector<ScopeSample> overlong = ParseScopeFrame(Repeat("0001", 524));
  // Of 524 groups the last 12 are dropped; checking the size first also keeps back() off an empty
  // vector.
  ASSERT_EQ(overlong.size(), 512u);
  EXPECT_EQ(overlong.back(), (ScopeSample{511, 1}));
}

}  // namespace
}  // namespace marlix
