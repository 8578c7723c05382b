#pragma once
// Drives a TBoardMonitor through virtual time on its own schedule: input arrives at given
// times, and every byte that leaves is recorded with the time it left.

#include <algorithm>
#include <string>
#include <vector>

#include "board_monitor.h"

namespace marlix::board::test {

struct Arrival {
  BoardTime at;
  std::string bytes;
};

struct Departure {
  BoardTime at;
  char byte;
};

/** Steps the monitor from event to event up to and including time until. Arrivals must be in
    time order. */
inline std::vector<Departure> RunMonitor(TBoardMonitor& monitor, const std::vector<Arrival>& arrivals,
                                         BoardTime until) {
  std::vector<Departure> departures;
  size_t next = 0;
  for (;;) {
    const BoardTime eventAt = monitor.NextEventTime().value_or(BoardTime::max());
    const BoardTime arrivalAt = next < arrivals.size() ? arrivals[next].at : BoardTime::max();
    const BoardTime step = std::min(eventAt, arrivalAt);
    if (step > until) break;
    if (arrivalAt <= eventAt) {
      monitor.Receive(arrivals[next++].bytes, step);
    } else {
      monitor.AdvanceTo(step);
    }
    for (const char c : monitor.TakeWire()) departures.push_back({step, c});
  }
  monitor.AdvanceTo(until);
  return departures;
}

inline std::string Text(const std::vector<Departure>& departures) {
  std::string text;
  for (const Departure& d : departures) text.push_back(d.byte);
  return text;
}

/** The departures at or after time from. */
inline std::vector<Departure> From(const std::vector<Departure>& departures, BoardTime from) {
  std::vector<Departure> later;
  for (const Departure& d : departures)
    if (d.at >= from) later.push_back(d);
  return later;
}

}  // namespace marlix::board::test
