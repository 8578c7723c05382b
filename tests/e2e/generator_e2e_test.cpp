// The function generator of the real marlix-board process, through the program's board link on
// a pty: the settings it is given stay on the loop inputs after it has ended, where the
// oscilloscope shows them. Deadlines only keep a broken build from hanging.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "comm.h"
#include "instrument_e2e.h"
#include "instrument_read.h"

namespace marlix {
namespace {

using GeneratorE2e = test::InstrumentE2e;

TEST_F(GeneratorE2e, SquareWaveOnLoopT1ForTheOscilloscope) {
  ASSERT_NO_FATAL_FAILURE(StartBoardAndProgram('3'));

  // 14577 amplitude steps (2.00 V-pp), 4243 frequency steps (1000.0 Hz), square. The line
  // goes out before the start digit, as the dialog's first line does; the generator takes it
  // when it starts, and sends nothing but the digit.
  line.Write("P38F1109300020000");
  EXPECT_EQ(test::ReadThrough(line, "3"), "3");
  EndProgram();

  ASSERT_NO_FATAL_FAILURE(StartProgram('1'));
  // Level 0, rising, 1 ms a division, "Loop T1" at 0.8 V a division, auto trigger.
  line.Write("P000000010000401E0001");
  const std::string text = test::ReadThrough(line, "Q");
  ASSERT_EQ(text.size(), 1 + test::kFrameBytes) << text.substr(0, 40);
  EXPECT_EQ(text[0], '1');
  const std::vector<int16_t> s = test::FrameValues(text.substr(1));
  ASSERT_EQ(s.size(), 512u) << text.substr(1, 40);

  // 64 samples a millisecond: a period of 64 samples, give or take the one the edge falls in;
  // 1 V at 0.8 V a division is 1.25 divisions of 75 pixels of 218 units.
  std::vector<size_t> rising;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) rising.push_back(i);
    ASSERT_NEAR(std::abs(s[i]), 20437, 1) << i;
  }
  ASSERT_GE(rising.size(), 7u);
  for (size_t i = 1; i < rising.size(); ++i) EXPECT_NEAR(double(rising[i] - rising[i - 1]), 64.0, 1.0) << i;

  EndProgram();
}

}  // namespace
}  // namespace marlix
