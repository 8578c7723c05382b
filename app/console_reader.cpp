#include "console_reader.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace marlix {

namespace {
// What the console's receive step shows of a reception: nothing of a lone Backspace (the echo
// of one typed, already applied), and the rest behind the echo it drops while one is pending.
std::string_view ShownOf(std::span<const uint8_t> bytes, bool echoPending) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (all.size() == 1 && all[0] == '\b') return {};
  return echoPending ? all.substr(1) : all;
}

TLineRead Read(TBoardLine& line, TConsoleModel& console, TSessionLog* log, ExitDrain* drain) {
  const TLineRead result = line.Read();
  if (result.Count <= 0) return result;
  std::span<const uint8_t> bytes = result.Bytes;
  std::string passed;
  if (drain && drain->Active()) {
    passed = drain->Pass(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), line.Clock().Now());
    if (passed.empty()) return result;
    bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(passed.data()), passed.size());
  }
  const bool echoPending = console.EchoPending() == 1;
  console.Receive(bytes);
  if (log && log->IsOpen() && log->Form() == TLogForm::Text) log->Received(ShownOf(bytes, echoPending));
  return result;
}

}  // namespace

int ReadPauseMs(const TLineSettings& settings, int frameMs) {
  if (settings.BaudRate == 0) return frameMs;
  // Characters a second are 2 * baud / half bits; rounded down, so the read comes early.
  const uint64_t halfFullMs =
      uint64_t{kTtyInputBuffer / 2} * settings.HalfBitsPerCharacter() * 1000u / (2 * uint64_t{settings.BaudRate});
  return static_cast<int>(std::min<uint64_t>(halfFullMs, static_cast<uint64_t>(std::max(frameMs, 0))));
}

int ReadPauseMs(const TLineSettings& settings, int frameMs, size_t arrived) {
  const int pause = ReadPauseMs(settings, frameMs);
  const uint32_t halfBits = settings.HalfBitsPerCharacter();
  if (settings.BaudRate == 0 || halfBits == 0 || pause <= 0) return pause;
  const uint64_t carried = uint64_t{static_cast<uint32_t>(pause)} * 2 * settings.BaudRate / (1000u * halfBits);
  return arrived > carried + carried / 2 ? 0 : pause;
}

TLineRead ReadLineIntoConsole(TBoardLine& line, TConsoleModel& console) { return Read(line, console, nullptr, nullptr); }

TLineRead ReadLineIntoConsole(TBoardLine& line, TConsoleModel& console, TSessionLog& log) {
  return Read(line, console, &log, nullptr);
}

TLineRead ReadLineIntoConsole(TBoardLine& line, TConsoleModel& console, TSessionLog& log, ExitDrain& drain) {
  return Read(line, console, &log, &drain);
}

}  // namespace marlix
