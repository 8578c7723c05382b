#include "console_reader.h"

#include <poll.h>

#include <span>

#include "board_link.h"
#include "comm.h"

namespace marlix {

namespace {
bool MoreToRead() {
  pollfd ready{CommReadyFd(CommId), POLLIN, 0};
  return ready.fd >= 0 && ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN);
}
}  // namespace

TLineRead ReadLineIntoConsole(TConsoleModel& console) {
  TLineRead result;
  if (CommId < 0) return result;
  result.Count = ReadComm(CommId, std::span(RxBuffer).first(kRxReadMax), &result.Arrived);
  if (result.Count <= 0) {
    const int errors = GetCommError(CommId, nullptr);
    result.Errors = errors > 0 ? static_cast<uint16_t>(errors) : 0;
    if (result.Arrived > 0) result.MoreWaiting = MoreToRead();
    return result;
  }
  const auto n = static_cast<size_t>(result.Count);
  // The device drops received NUL bytes, so the terminated text holds all n bytes.
  RxBuffer[n] = 0;
  console.Receive(std::span<const uint8_t>(RxBuffer.data(), n));
  result.MoreWaiting = MoreToRead();
  return result;
}

}  // namespace marlix
