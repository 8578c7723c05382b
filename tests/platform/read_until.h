#pragma once
// Reading a comm id until an expected number of bytes came, waiting on its descriptor.

#include <poll.h>

#include <array>
#include <cstdint>
#include <string>

#include "comm.h"
#include "deadline.h"

namespace marlix::test {

/** What a read that ends the wait saw: the bytes, and the last ReadComm result. */
struct ReadResult {
  std::string bytes;
  int lastResult = 0;
};

/**
 * Reads the device id of devices until `count` bytes came, a read failed, or the deadline passed
 * without them (a bound that only ends a failing test; nothing is asserted about time).
 */
inline ReadResult ReadCommUntil(TCommDevices& devices, int16_t id, size_t count) {
  ReadResult out;
  const Deadline deadline;
  std::array<uint8_t, 4096> buf{};
  while (out.bytes.size() < count) {
    if (deadline.Passed()) break;
    pollfd p{devices.CommReadyFd(id), POLLIN, 0};
    if (::poll(&p, 1, deadline.LeftMs()) <= 0) continue;
    out.lastResult = devices.ReadComm(id, buf);
    if (out.lastResult < 0) break;
    out.bytes.append(reinterpret_cast<const char*>(buf.data()),
                     static_cast<size_t>(out.lastResult));
  }
  return out;
}

}  // namespace marlix::test
