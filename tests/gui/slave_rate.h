#pragma once
// The rate a tty runs at, where <termios.h> can only name the standard ones: the program sets
// every rate as an arbitrary one, which tcgetattr reports as BOTHER.

#include <cstdint>

namespace marlix::test {

/** The output rate of the tty open on fd, in baud; 0 when it cannot be read. */
uint32_t TtyOutputRate(int fd);

}  // namespace marlix::test
