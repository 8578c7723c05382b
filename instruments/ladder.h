#pragma once
// A ladder of settings that the "^" and "v" buttons step through, each rung with the text the
// dialog shows for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace marlix {

struct Rung {
  int16_t Value;
  std::string_view Text;
};

/** The text of a rung's value; empty for a value that is not on the ladder. */
template <size_t N>
std::string_view TextOf(const std::array<Rung, N>& ladder, int value) {
  for (const Rung& rung : ladder)
    if (rung.Value == value) return rung.Text;
  return {};
}

/** Moves the value one rung up (towards the ladder's end) or down; false at the end. A value
    off the ladder moves to the nearest rung in that direction. */
template <size_t N>
bool Step(const std::array<Rung, N>& ladder, int16_t& value, bool up) {
  if (up) {
    for (const Rung& rung : ladder)
      if (rung.Value > value) return value = rung.Value, true;
  } else {
    for (auto it = ladder.rbegin(); it != ladder.rend(); ++it)
      if (it->Value < value) return value = it->Value, true;
  }
  return false;
}

}  // namespace marlix
