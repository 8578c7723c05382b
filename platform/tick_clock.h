#pragma once
// The PC tick: the timer's 1193182 Hz clock divided by 65536, 18.2065 ticks a second
// (about 54.925 ms a tick), counted as a 32-bit number from start-up that keeps counting and
// wraps after 2^32 ticks (about 7.5 years); waits compare counts by their signed difference,
// so they hold across the wrap.
//
// Waits sleep until a tick boundary instead of spinning, so they keep the timing of a
// busy wait without burning a core. Whoever waits is handed the clock to wait on: the program
// makes one RealTickClock for its line, and tests hand a VirtualTickClock, on which a wait
// returns at once with the count moved to where the wait ends.

#include <chrono>
#include <cstdint>

namespace marlix {

constexpr double kTickHz = 1193182.0 / 65536.0;

class TickClock {
 public:
  virtual ~TickClock() = default;
  /** Ticks since start-up. */
  virtual uint32_t Now() = 0;
  /** Returns once Now() has reached tick (at once when it already has). */
  virtual void SleepUntil(uint32_t tick) = 0;
  /** Real time left until tick begins; zero for a clock that does not follow real time. */
  virtual std::chrono::nanoseconds TimeUntil(uint32_t /*tick*/) { return {}; }
};

/** Whole ticks in an elapsed time (0 for a negative one), exact for any time the steady
    clock can hold. */
uint64_t TicksIn(std::chrono::nanoseconds elapsed);
/** The elapsed time at which a tick begins, rounded up to the next nanosecond; the inverse of
    TicksIn: TicksIn(StartOfTick(t)) == t. */
std::chrono::nanoseconds StartOfTick(uint64_t tick);

/** Where the real clock reads the time and sleeps: the steady clock, or a stand-in with which
    a test sees every sleep a wait makes. */
class SteadyTime {
 public:
  virtual ~SteadyTime() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  /** Sleeps until the time has come; may return early, and returns at once for a past time. */
  virtual void SleepUntil(std::chrono::steady_clock::time_point when) = 0;
};

/** The steady clock itself, sleeping with the thread. */
SteadyTime& SystemSteadyTime();

/** The real clock: ticks of the steady clock since the clock was made. */
class RealTickClock : public TickClock {
 public:
  /** A clock whose count starts now, or as if it had started alreadyElapsed ago (tests use
      that to see the clock after hours of running), on the given time (not owned). */
  explicit RealTickClock(std::chrono::nanoseconds alreadyElapsed = {}, SteadyTime& time = SystemSteadyTime());
  uint32_t Now() override;
  /** The whole count since the start, before it is cut to 32 bits. */
  uint64_t Count() const;
  void SleepUntil(uint32_t tick) override;
  std::chrono::nanoseconds TimeUntil(uint32_t tick) override;
  /** The steady-clock time at which the given tick begins: of the ticks with that 32-bit
      number, the one nearest to now. */
  std::chrono::steady_clock::time_point TimeOf(uint32_t tick) const;

 private:
  SteadyTime* time_;
  std::chrono::steady_clock::time_point start_;
};

/** A clock that moves only when told to: a wait jumps straight to its end. */
class VirtualTickClock : public TickClock {
 public:
  explicit VirtualTickClock(uint32_t start = 0) : now_(start) {}
  uint32_t Now() override { return now_; }
  void SleepUntil(uint32_t tick) override {
    if (static_cast<int32_t>(tick - now_) > 0) now_ = tick;
  }
  void Advance(uint32_t ticks) { now_ += ticks; }

 private:
  uint32_t now_;
};

}  // namespace marlix
