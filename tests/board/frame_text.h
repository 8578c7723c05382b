#pragma once
// The frames of the instrument programs as the host reads them: 512 groups of four upper-case
// hex digits and "Q", and the values the groups carry.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board_monitor.h"
#include "monitor_run.h"

namespace marlix::board::test {

constexpr size_t kFrameBytes = 2049;
constexpr size_t kFrameValues = 512;

inline bool IsFrame(std::string_view text) {
  if (text.size() != kFrameBytes || text.back() != 'Q') return false;
  return std::all_of(text.begin(), text.end() - 1,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

/** Splits text into frames; a failure when any piece is no whole frame. */
inline std::vector<std::string> Frames(std::string_view text) {
  std::vector<std::string> frames;
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kFrameBytes);
    if (!IsFrame(piece)) {
      ADD_FAILURE() << "not a whole frame at offset " << frames.size() * kFrameBytes << ": "
                    << std::string(piece.substr(0, 40));
      break;
    }
    frames.emplace_back(piece);
    text.remove_prefix(piece.size());
  }
  return frames;
}

/** The frame's groups of four hex digits as 16-bit two's complement values. */
inline std::vector<int16_t> Values(std::string_view frame) {
  std::vector<int16_t> values;
  for (size_t i = 0; i + 4 < frame.size(); i += 4) {
    uint16_t v = 0;
    std::from_chars(frame.data() + i, frame.data() + i + 4, v, 16);
    values.push_back(static_cast<int16_t>(v));
  }
  return values;
}

/** Starts program digit at time 0, feeds the arrivals and returns what the board sent after
    its start ("P" and the digit), up to until. */
inline std::string RunProgram(TBoardMonitor& monitor, char digit, std::vector<Arrival> arrivals, BoardTime until) {
  const std::string start = {'P', digit};
  arrivals.insert(arrivals.begin(), {BoardTime::zero(), start});
  const std::string text = Text(RunMonitor(monitor, arrivals, until));
  if (text.rfind(start, 0) != 0) {
    ADD_FAILURE() << "the start is not P and the digit: " << text.substr(0, 40);
    return {};
  }
  return text.substr(2);
}

}  // namespace marlix::board::test
