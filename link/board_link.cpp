#include "board_link.h"

namespace marlix {

void WaitTicksOn(TickClock& clock, int16_t n) {
  const uint32_t t0 = clock.Now();
  for (;;) {
    const uint32_t t = clock.Now();
    if (static_cast<int32_t>(t - t0) > n) return;
    clock.SleepUntil(t0 + static_cast<uint32_t>(n) + 1);
  }
}

}  // namespace marlix
