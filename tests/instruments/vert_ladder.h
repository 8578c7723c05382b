#pragma once
// The vertical ladder that the oscilloscope's and the spectrum analyzer's models share in shape
// (VertStep, VertUp, VertDown), checked from a table of steps.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace marlix::test {

struct VertRow {
  int16_t from;
  bool up;
  int16_t to;
  bool changed;
  const char* text;
};

/** For each row, a fresh Model at `from` steps once up or down; text(step) is the ladder's text. */
template <class Model, class Text>
void ExpectVertSteps(const std::vector<VertRow>& rows, const Text& text) {
  for (const VertRow& r : rows) {
    Model model;
    model.VertStep = r.from;
    EXPECT_EQ(r.up ? model.VertUp() : model.VertDown(), r.changed) << r.from << (r.up ? " up" : " down");
    EXPECT_EQ(model.VertStep, r.to) << r.from << (r.up ? " up" : " down");
    EXPECT_EQ(text(model.VertStep), r.text);
  }
}

/** The text repeated: the groups of a frame. */
inline std::string Repeat(const std::string& group, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += group;
  return text;
}

}  // namespace marlix::test
