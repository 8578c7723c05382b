// The tick clock's waits in real time, started where the count is about to wrap after 2^32
// ticks: how much of a core a wait of a few ticks uses (it should sleep, not spin) and how late
// past its tick boundary it returns.

#include <time.h>

#include <chrono>

#include "bench_main.h"
#include "board_link.h"
#include "tick_clock.h"

namespace marlix::bench {
namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_TickWaitAcrossTheWrap(benchmark::State& state) {
  constexpr int16_t kWait = 3;
  constexpr uint64_t kWrap = 1ULL << 32;
  double cpu = 0, wall = 0, lateNs = 0;
  int64_t waits = 0;
  for (auto _ : state) {
    // A clock whose count is one tick and a bit before the wrap.
    RealTickClock clock(StartOfTick(kWrap - 1) - std::chrono::milliseconds(10));
    const uint32_t t0 = clock.Now();
    const double cpu0 = ThreadCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    WaitTicksOn(clock, kWait);
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadCpuSeconds() - cpu0;
    wall += std::chrono::duration<double>(end - wall0).count();
    lateNs += static_cast<double>((end - clock.TimeOf(t0 + kWait + 1)).count());
    ++waits;
    state.SetIterationTime(std::chrono::duration<double>(end - wall0).count());
  }
  state.counters["cpu_share"] = cpu / wall;
  state.counters["late_ms"] = lateNs / static_cast<double>(waits) / 1e6;
}

}  // namespace
}  // namespace marlix::bench

int main(int argc, char** argv) {
  using namespace marlix::bench;
  return RunBenchmarks(argc, argv, [] {
    benchmark::RegisterBenchmark("clock/tick_wait_across_wrap", BM_TickWaitAcrossTheWrap)
        ->Iterations(Smoke() ? 1 : 20)
        ->UseManualTime();
  });
}
