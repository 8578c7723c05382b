// Run, Single and Stop, driven by frames as the board sends them: which frame meets the
// trigger, which is drawn, and when the next command line goes out.

#include "sweep_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "named_case.h"
#include "test_texts.h"

namespace marlix {
namespace {

using test::ScopeFrameText;

// Builds the samples by way of the frame text and its parser, so the trigger tests work on what
// ParseScopeFrame yields from a frame, not on a hand-made vector.
std::vector<ScopeSample> Frame(const std::function<int(int)>& of) { return ParseScopeFrame(ScopeFrameText(of)); }

// One period is 64 samples and the peak 16350. The shift moves the start of the frame along the
// wave: 0 starts at 0 and rises, 1 starts at 1603, 3 at 4746, and 16, a quarter period, at the
// top.
int Sine(int i, int shift = 0) {
  return static_cast<int>(std::lround(16350 * std::sin(2 * std::numbers::pi * (i + shift) / 64)));
}

// The signal gives the value for a sample index; level is in the same units as those values.
struct TriggerCase : test::NamedCase {
  std::function<int(int)> signal;
  int16_t level;
  bool positiveSlope;
  bool meets;
};

class TriggerOfAFrame : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerOfAFrame, MeetsItWhenTheFrameStartsAtTheLevelOnTheSlope) {
  const TriggerCase& c = GetParam();
  EXPECT_EQ(MeetsTrigger(Frame(c.signal), c.level, c.positiveSlope), c.meets);
}

// A start just past the level still meets: 1603 at level 0, or 4746 at level 4000. A start below
// it does not, even when the next sample is beyond: 0 then 1603 at level 1000. The square and the
// steady 5000 both begin flat and well above level 0, but the square has an edge through the level
// and the steady line has none, so they differ. A steady line close to the level, 200 or -200,
// meets on either slope.
INSTANTIATE_TEST_SUITE_P(
    Frames, TriggerOfAFrame,
    ::testing::Values(
        TriggerCase{{"SineRisingFromTheLevel"}, [](int i) { return Sine(i); }, 0, true, true},
        TriggerCase{{"SineOneStepPastTheLevel"}, [](int i) { return Sine(i, 1); }, 0, true, true},
        TriggerCase{{"SineRisingOnTheFallingSlope"}, [](int i) { return Sine(i); }, 0, false, false},
        TriggerCase{{"SineFallingOnTheFallingSlope"}, [](int i) { return -Sine(i); }, 0, false, true},
        TriggerCase{{"SineFromItsTop"}, [](int i) { return Sine(i, 16); }, 0, true, false},
        TriggerCase{{"SineFromAboveARaisedLevel"}, [](int i) { return Sine(i, 3); }, 4000, true, true},
        TriggerCase{{"SineBelowARaisedLevel"}, [](int i) { return Sine(i); }, 1000, true, false},
        TriggerCase{{"SquareFromItsRisingEdge"}, [](int i) { return i % 64 < 32 ? 16000 : -16000; }, 0, true, true},
        TriggerCase{{"SquareFromItsLowHalf"}, [](int i) { return i % 64 < 32 ? -16000 : 16000; }, 0, true, false},
        TriggerCase{{"SteadyFarAboveTheLevel"}, [](int) { return 5000; }, 0, true, false},
        TriggerCase{{"SteadyWithinARowOfTheLevel"}, [](int) { return 200; }, 0, true, true},
        TriggerCase{{"SteadyBelowOnTheFallingSlope"}, [](int) { return -200; }, 0, false, true}),
    test::CaseName());

// The whole sine would meet level 0 on the rising slope, so each false here comes from the missing
// samples. Four characters make one sample. With the first sample garbled the rest start at 1603,
// which would meet as a frame of its own; the lost start must not be passed over.
TEST(TriggerOfAFrame, AFrameWithoutItsFirstSamplesDoesNot) {
  EXPECT_FALSE(MeetsTrigger({}, 0, true));
  std::string text = ScopeFrameText([](int i) { return Sine(i); });
  EXPECT_FALSE(MeetsTrigger(ParseScopeFrame(text.substr(0, 4)), 0, true)) << "one sample";
  text[1] = 'G';
  EXPECT_FALSE(MeetsTrigger(ParseScopeFrame(text), 0, true)) << "the first sample garbled";
}

/** A step of a sweep: a button pressed first (or none), then a frame that completes. */
struct SweepStep {
  // Pressed before the frame completes; None leaves the mode as the previous step left it.
  enum class Press : uint8_t { None, Run, Single, Stop } press;
  bool recurrent;
  bool meetsTrigger;
  SweepDecision expected;
  // Read after the frame's decision, since a frame can itself change the mode: the one that meets
  // the trigger in Single leaves Stop.
  SweepMode modeAfter;
};

// The steps share one SweepControl, so their order matters and each starts in the mode the last
// one ended in.
struct SweepCase : test::NamedCase {
  std::vector<SweepStep> steps;
};

class SweepOfFrames : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepOfFrames, DrawsAndAsksAsTheModeSays) {
  SweepControl sweep;
  EXPECT_EQ(sweep.Mode(), SweepMode::Run) << "Run unless a button says otherwise";
  int n = 0;
  for (const SweepStep& s : GetParam().steps) {
    switch (s.press) {
      case SweepStep::Press::Run: sweep.Run(); break;
      case SweepStep::Press::Single: sweep.Single(); break;
      case SweepStep::Press::Stop: sweep.Stop(); break;
      case SweepStep::Press::None: break;
    }
    // Must come before the check of the mode, because this call makes the change from Single to
    // Stop.
    EXPECT_EQ(sweep.FrameCompleted(s.recurrent, s.meetsTrigger), s.expected) << "frame " << n;
    EXPECT_EQ(sweep.Mode(), s.modeAfter) << "frame " << n;
    ++n;
  }
}

using P = SweepStep::Press;
// The first value says whether the frame is drawn, the second whether the next command line goes
// out.
constexpr SweepDecision kDrawAndAsk{true, true};
constexpr SweepDecision kDrawOnly{true, false};
constexpr SweepDecision kAskAgain{false, true};
constexpr SweepDecision kDrop{false, false};

// In Run the recurrent flag decides whether to ask again. Single asks again without it until a
// frame meets the trigger, then draws that one and stops. Stop drops even a frame that meets the
// trigger with recurrent set.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SweepOfFrames,
    ::testing::Values(
        // Run draws every frame whether or not it meets the trigger, as the sweep buttons say.
        SweepCase{{"RunRecurrent"}, {{P::None, true, false, kDrawAndAsk, SweepMode::Run},
                                     {P::None, true, true, kDrawAndAsk, SweepMode::Run}}},
        SweepCase{{"RunSingleSweepButton"}, {{P::None, false, false, kDrawOnly, SweepMode::Run}}},
        SweepCase{{"SingleWaitsForTheTriggerThenHolds"},
                  {{P::Single, true, false, kAskAgain, SweepMode::Single},
                   {P::None, true, false, kAskAgain, SweepMode::Single},
                   {P::None, true, true, kDrawOnly, SweepMode::Stop},
                   {P::None, true, true, kDrop, SweepMode::Stop}}},
        SweepCase{{"SingleIgnoresTheRecurrentButton"}, {{P::Single, false, false, kAskAgain, SweepMode::Single},
                                                        {P::None, false, true, kDrawOnly, SweepMode::Stop}}},
        SweepCase{{"StopDropsTheFrameInFlight"}, {{P::None, true, true, kDrawAndAsk, SweepMode::Run},
                                                  {P::Stop, true, true, kDrop, SweepMode::Stop},
                                                  {P::None, true, true, kDrop, SweepMode::Stop}}},
        SweepCase{{"StopWhileSingleIsArmed"}, {{P::Single, true, false, kAskAgain, SweepMode::Single},
                                               {P::Stop, true, true, kDrop, SweepMode::Stop}}},
        SweepCase{{"RunAgainAfterStop"}, {{P::Stop, true, true, kDrop, SweepMode::Stop},
                                          {P::Run, true, false, kDrawAndAsk, SweepMode::Run}}}),
    test::CaseName());

}  // namespace
}  // namespace marlix
