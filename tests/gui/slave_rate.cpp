#include "slave_rate.h"

// The kernel's termios2, which clashes with <termios.h>: kept to this file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace marlix::test {

uint32_t TtyOutputRate(int fd) {
  termios2 t{};
  return ::ioctl(fd, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
}

}  // namespace marlix::test
