// The real tick clock over the whole range of a long run: the conversion of elapsed time to
// ticks against a reference computed another way, and waits across the moments where a
// narrower conversion would overflow or the 32-bit count wraps.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "board_link.h"
#include "named_case.h"
#include "tick_clock.h"

namespace marlix {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// floor(ns * 1193182 / (65536 * 10^9)) in 64-bit pieces: whole seconds give 1193182 / 65536
// ticks each, split into whole ticks and a remainder that is added back with the nanoseconds.
uint64_t ReferenceTicks(uint64_t ns) {
  const uint64_t seconds = ns / 1000000000ULL;
  const uint64_t rest = ns % 1000000000ULL;
  const uint64_t scaled = seconds * 1193182ULL;
  const uint64_t whole = scaled / 65536ULL;
  const uint64_t part = (scaled % 65536ULL) * 1000000000ULL + rest * 1193182ULL;
  return whole + part / (65536ULL * 1000000000ULL);
}

// One tick: 65536 / 1193182 s, rounded up to the nanosecond.
constexpr uint64_t kTickNsCeil = 54925416;
constexpr uint64_t kWrapTicks = 1ULL << 32;
// Past this the product of nanoseconds and 1193182 no longer fits in a signed 64-bit number.
const uint64_t kOverflowNs = static_cast<uint64_t>(INT64_MAX) / 1193182ULL;
// 2^32 ticks are 235902801.68 s (about 7.5 years).
constexpr uint64_t kBeforeWrapNs = 235902801'000'000'000ULL;
constexpr uint64_t kAfterWrapNs = 235902802'000'000'000ULL;

struct ElapsedCase : test::NamedCase {
  uint64_t ns;
};

class TickConversion : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(TickConversion, MatchesTheReferenceAndRoundTrips) {
  const uint64_t ns = GetParam().ns;
  const uint64_t ticks = TicksIn(nanoseconds(ns));
  EXPECT_EQ(ticks, ReferenceTicks(ns));
  // The tick that contains this moment begins at or before it, the next one after it.
  EXPECT_LE(static_cast<uint64_t>(StartOfTick(ticks).count()), ns);
  EXPECT_GT(static_cast<uint64_t>(StartOfTick(ticks + 1).count()), ns);
  EXPECT_EQ(TicksIn(StartOfTick(ticks)), ticks);
  if (ticks > 0) {
    EXPECT_EQ(TicksIn(StartOfTick(ticks) - 1ns), ticks - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    LongRun, TickConversion,
    ::testing::Values(ElapsedCase{"Zero", 0}, ElapsedCase{"JustBeforeOneTick", kTickNsCeil - 1},
                      ElapsedCase{"OneTick", kTickNsCeil}, ElapsedCase{"At7729s", 7729'000'000'000ULL},
                      ElapsedCase{"JustPastTheOldOverflow", kOverflowNs + 1},
                      ElapsedCase{"At7731s", 7731'000'000'000ULL}, ElapsedCase{"OneDay", 86400'000'000'000ULL},
                      ElapsedCase{"TwoToThe32Milliseconds", 4294967'296'000'000ULL},
                      ElapsedCase{"JustBeforeTheWrap", kBeforeWrapNs},
                      ElapsedCase{"JustAfterTheWrap", kAfterWrapNs},
                      ElapsedCase{"TenYears", 315360000'000'000'000ULL}),
    test::CaseName());

TEST(TickConversion, TheWrapCasesStandEitherSideOfTwoToTheThirtySecond) {
  EXPECT_LT(ReferenceTicks(kBeforeWrapNs), kWrapTicks);
  EXPECT_GE(ReferenceTicks(kAfterWrapNs), kWrapTicks);
}

/** Steady time that moves only while a wait sleeps on it, recording every sleep: a sleep ends
    exactly at its time, and one for a time already past lets a microsecond go by, as a wait
    that spins would see. */
class RecordedTime final : public SteadyTime {
 public:
  std::chrono::steady_clock::time_point Now() override { return now_; }
  void SleepUntil(std::chrono::steady_clock::time_point when) override {
    sleeps.push_back(when);
    now_ = std::max(now_ + 1us, when);
  }
  std::vector<std::chrono::steady_clock::time_point> sleeps;

 private:
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

struct MomentCase : test::NamedCase {
  uint64_t ticks;  // the tick near which the waits are made
};

class WaitAcross : public ::testing::TestWithParam<MomentCase> {};

// A wait that starts just before the moment and ends after it sleeps once, until the
// (n + 1)-th tick boundary: the old conversion turned the end time into the distant past (a
// spin) or the distant future (a sleep of hours).
TEST_P(WaitAcross, EndsOnItsBoundaryWithOneSleep) {
  constexpr int16_t kWait = 3;
  RecordedTime time;
  // Started so that the count is one tick and a bit before the moment.
  const nanoseconds elapsed = StartOfTick(GetParam().ticks - 1) - 10ms;
  const auto start = time.Now() - elapsed;
  RealTickClock clock(elapsed, time);
  const uint64_t t0 = clock.Count();
  ASSERT_EQ(t0, GetParam().ticks - 2);
  WaitTicksOn(clock, kWait);
  const uint64_t t1 = clock.Count();

  EXPECT_EQ(t1, t0 + kWait + 1);
  EXPECT_GT(t1, GetParam().ticks) << "the wait did not cross the moment";
  ASSERT_EQ(time.sleeps.size(), 1u) << "the wait spun";
  EXPECT_EQ(time.sleeps[0], start + StartOfTick(t0 + kWait + 1)) << "slept to another time than the boundary";
  EXPECT_EQ(static_cast<uint32_t>(t1), clock.Now());
}

INSTANTIATE_TEST_SUITE_P(LongRun, WaitAcross,
                         ::testing::Values(MomentCase{"TheOldOverflowAt7730s", ReferenceTicks(kOverflowNs) + 1},
                                           MomentCase{"TheWrapOfTheCount", kWrapTicks}),
                         test::CaseName());

}  // namespace
}  // namespace marlix
