#pragma once
// Reading a comm id until an expected number of bytes came, waiting on its descriptor.

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "comm.h"

namespace marlix::test {

/** What a read that ends the wait saw: the bytes, and the last ReadComm result. */
struct ReadResult {
  std::string bytes;
  int lastResult = 0;
};

/**
 * Reads the device id of devices until `count` bytes came, a read failed, or `limit` passed without them (a bound
 * that only ends a failing test; nothing is asserted about time).
 */
inline ReadResult ReadCommUntil(TCommDevices& devices, int16_t id, size_t count,
                                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  ReadResult out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::array<uint8_t, 4096> buf{};
  while (out.bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{devices.CommReadyFd(id), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    out.lastResult = devices.ReadComm(id, buf);
    if (out.lastResult < 0) break;
    out.bytes.append(reinterpret_cast<const char*>(buf.data()),
                     static_cast<size_t>(out.lastResult));
  }
  return out;
}

}  // namespace marlix::test
