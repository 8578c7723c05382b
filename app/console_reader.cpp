#include "console_reader.h"

#include <span>
#include <string>
#include <string_view>

#include "board_link.h"
#include "comm.h"
#include "tick_clock.h"

namespace marlix {

namespace {
// What the console's receive step shows of a reception: nothing of a lone Backspace (the echo
// of one typed, already applied), and the rest behind the echo it drops while one is pending.
std::string_view ShownOf(std::span<const uint8_t> bytes, bool echoPending) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (all.size() == 1 && all[0] == '\b') return {};
  return echoPending ? all.substr(1) : all;
}

TLineRead Read(TConsoleModel& console, TSessionLog* log, ExitDrain* drain) {
  TLineRead result;
  if (CommId < 0) return result;
  const std::span<uint8_t> buffer = std::span(RxBuffer).first(kRxReadMax);
  if (log && log->IsOpen() && log->Form() == TLogForm::Raw)
    result.Count = ReadComm(CommId, buffer, &result.Arrived, [log](std::span<const uint8_t> raw) { log->Arrived(raw); });
  else
    result.Count = ReadComm(CommId, buffer, &result.Arrived);
  if (result.Count <= 0) {
    const int errors = GetCommError(CommId, nullptr);
    result.Errors = errors > 0 ? static_cast<uint16_t>(errors) : 0;
    return result;
  }
  const auto n = static_cast<size_t>(result.Count);
  // The device drops received NUL bytes, so the terminated text holds all n bytes.
  RxBuffer[n] = 0;
  std::span<const uint8_t> bytes(RxBuffer.data(), n);
  std::string passed;
  if (drain && drain->Active()) {
    passed = drain->Pass(std::string_view(reinterpret_cast<const char*>(bytes.data()), n), Ticks().Now());
    if (passed.empty()) return result;
    bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(passed.data()), passed.size());
  }
  const bool echoPending = EchoPending == 1;
  console.Receive(bytes);
  if (log && log->IsOpen() && log->Form() == TLogForm::Text) log->Received(ShownOf(bytes, echoPending));
  return result;
}

}  // namespace

TLineRead ReadLineIntoConsole(TConsoleModel& console) { return Read(console, nullptr, nullptr); }

TLineRead ReadLineIntoConsole(TConsoleModel& console, TSessionLog& log) { return Read(console, &log, nullptr); }

TLineRead ReadLineIntoConsole(TConsoleModel& console, TSessionLog& log, ExitDrain& drain) {
  return Read(console, &log, &drain);
}

}  // namespace marlix
