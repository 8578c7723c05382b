#include "tick_clock.h"

#include <thread>

namespace marlix {
namespace {

using Clock = std::chrono::steady_clock;

// 65536 / 1193182 s per tick, kept as an exact ratio so that tick boundaries do not drift.
constexpr int64_t kTickNumNs = 65536LL * 1000000000LL;
constexpr int64_t kTickDen = 1193182LL;

TickClock* installed = nullptr;

}  // namespace

RealTickClock::RealTickClock() : start_(Clock::now()) {}

uint32_t RealTickClock::Now() {
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
  // ns * 1193182 fits in 64 bits for about 245 years of uptime.
  return static_cast<uint32_t>((ns * kTickDen) / kTickNumNs);
}

Clock::time_point RealTickClock::TimeOf(uint32_t tick) const {
  const int64_t ns = (static_cast<int64_t>(tick) * kTickNumNs + kTickDen - 1) / kTickDen;
  return start_ + std::chrono::nanoseconds(ns);
}

std::chrono::nanoseconds RealTickClock::TimeUntil(uint32_t tick) {
  const auto left = TimeOf(tick) - Clock::now();
  return left.count() > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(left) : std::chrono::nanoseconds{};
}

void RealTickClock::SleepUntil(uint32_t tick) {
  while (static_cast<int32_t>(tick - Now()) > 0) std::this_thread::sleep_until(TimeOf(tick));
}

TickClock& Ticks() {
  static RealTickClock real;
  return installed ? *installed : real;
}

void InstallTickClock(TickClock* clock) { installed = clock; }
TickClock* InstalledTickClock() { return installed; }

}  // namespace marlix
