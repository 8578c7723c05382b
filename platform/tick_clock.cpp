#include "tick_clock.h"

#include <thread>

namespace marlix {
namespace {

using Clock = std::chrono::steady_clock;

// 65536 / 1193182 s per tick, kept as an exact ratio so that tick boundaries do not drift.
// The products below need more than 64 bits: nanoseconds times 1193182 pass 2^63 after
// 2 h 9 min, so they are taken in 128 bits, which hold them for any time the clock can count.
__extension__ using Wide = unsigned __int128;
constexpr uint64_t kTickNumNs = 65536ULL * 1000000000ULL;
constexpr uint64_t kTickDen = 1193182ULL;

class SystemTime final : public SteadyTime {
 public:
  Clock::time_point Now() override { return Clock::now(); }
  void SleepUntil(Clock::time_point when) override { std::this_thread::sleep_until(when); }
};

}  // namespace

SteadyTime& SystemSteadyTime() {
  static SystemTime time;
  return time;
}

uint64_t TicksIn(std::chrono::nanoseconds elapsed) {
  if (elapsed.count() <= 0) return 0;
  return static_cast<uint64_t>(Wide{static_cast<uint64_t>(elapsed.count())} * kTickDen / kTickNumNs);
}

std::chrono::nanoseconds StartOfTick(uint64_t tick) {
  const Wide ns = (Wide{tick} * kTickNumNs + kTickDen - 1) / kTickDen;
  return std::chrono::nanoseconds(static_cast<int64_t>(ns));
}

RealTickClock::RealTickClock(std::chrono::nanoseconds alreadyElapsed, SteadyTime& time)
    : time_(&time), start_(time.Now() - alreadyElapsed) {}

uint64_t RealTickClock::Count() const {
  return TicksIn(std::chrono::duration_cast<std::chrono::nanoseconds>(time_->Now() - start_));
}

uint32_t RealTickClock::Now() { return static_cast<uint32_t>(Count()); }

Clock::time_point RealTickClock::TimeOf(uint32_t tick) const {
  // A 32-bit tick stands for the one of that number nearest to now: the waits name ticks a
  // few ahead of the count, across its wrap after 2^32 ticks as anywhere else.
  const uint64_t now = Count();
  const int64_t ahead = static_cast<int32_t>(tick - static_cast<uint32_t>(now));
  const uint64_t full = ahead < 0 && static_cast<uint64_t>(-ahead) > now ? 0 : now + static_cast<uint64_t>(ahead);
  return start_ + StartOfTick(full);
}

std::chrono::nanoseconds RealTickClock::TimeUntil(uint32_t tick) {
  const auto left = TimeOf(tick) - time_->Now();
  return left.count() > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(left) : std::chrono::nanoseconds{};
}

void RealTickClock::SleepUntil(uint32_t tick) {
  while (static_cast<int32_t>(tick - Now()) > 0) time_->SleepUntil(TimeOf(tick));
}

}  // namespace marlix
