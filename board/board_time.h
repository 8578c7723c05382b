#pragma once
// Time as the emulated board sees it: nanoseconds since the board was switched on. The model
// never reads a clock itself; whoever drives it (the pty server, or a test) says what time it is.

#include <chrono>
#include <cstdint>

namespace marlix::board {

using BoardTime = std::chrono::nanoseconds;

/** The PC timer tick that the host paces its exchanges on: 65536 / 1193182 s, rounded up to
    the next nanosecond so that "one tick later" is never early. */
constexpr BoardTime kTick{54925417};

}  // namespace marlix::board
