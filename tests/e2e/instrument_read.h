#pragma once
// Reading the instrument programs' answers the way the instruments do, through the program's
// board link, and the values in their frames.

#include <poll.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board_link.h"
#include "comm.h"
#include "deadline.h"

namespace marlix::test {

constexpr size_t kFrameBytes = 2049;

/** Reads the line, as the program does, until done says the text is complete (or a deadline
    that only keeps a broken build from hanging). */
template <class Done>
std::string ReadUntil(TBoardLine& line, Done done) {
  std::string text;
  const Deadline deadline;
  while (!deadline.Passed() && !done(text)) {
    const TLineRead read = line.Read();
    if (read.Count > 0) {
      text.append(reinterpret_cast<const char*>(read.Bytes.data()), read.Bytes.size());
      continue;
    }
    pollfd p{line.ReadyFd(), POLLIN, 0};
    poll(&p, 1, deadline.LeftMs());
  }
  return text;
}

/** Reads the line as the instruments do until end has come. */
inline std::string ReadThrough(TBoardLine& line, const std::string& end) {
  return ReadUntil(line, [&](const std::string& text) { return text.find(end) != std::string::npos; });
}

/** The values of a frame: 512 groups of four upper-case hex digits, then "Q", as 16-bit two's
    complement; nothing when the text is not such a frame. */
inline std::vector<int16_t> FrameValues(const std::string& frame) {
  std::vector<int16_t> values;
  if (frame.size() != kFrameBytes || frame.back() != 'Q') return values;
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  if (!std::all_of(frame.begin(), frame.end() - 1, hex)) return values;
  for (size_t i = 0; i + 4 < frame.size(); i += 4) {
    uint16_t v = 0;
    std::from_chars(frame.data() + i, frame.data() + i + 4, v, 16);
    values.push_back(static_cast<int16_t>(v));
  }
  return values;
}

}  // namespace marlix::test
