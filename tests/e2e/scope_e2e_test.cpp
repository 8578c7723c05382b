// The oscilloscope program of the real marlix-board process, through the program's board link
// on a pty: the handshake's start digit, then one whole frame for each command line.
// Deadlines only keep a broken build from hanging.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm.h"
#include "instrument_e2e.h"
#include "instrument_read.h"

namespace marlix {
namespace {

using ScopeE2e = test::InstrumentE2e;

TEST_F(ScopeE2e, StartDigitThenOneFramePerLine) {
  ASSERT_NO_FATAL_FAILURE(StartBoardAndProgram('1'));

  // The oscilloscope's initial line: level 0, rising, 10 ms a division, "Recv 1" at 0.4 V a
  // division, auto trigger.
  const std::string command = "P00000001000940250001";
  line.Write(command);
  const std::string first = test::ReadThrough(line, "Q");
  ASSERT_EQ(first.size(), 1 + test::kFrameBytes) << first.substr(0, 40);
  EXPECT_EQ(first[0], '1');
  const std::vector<int16_t> samples = test::FrameValues(first.substr(1));
  ASSERT_EQ(samples.size(), 512u) << first.substr(1, 40);
  // The 1 kHz sine of 0.5 V peak: 1.25 divisions, 20437 at the crests.
  const auto [min, max] = std::minmax_element(samples.begin(), samples.end());
  EXPECT_GE(*max, 20000);
  EXPECT_LE(*max, 20438);
  EXPECT_LE(*min, -20000);
  EXPECT_GE(*min, -20438);

  // The recurrent sweep's next line: a frame of its own, with no start digit before it.
  line.Write(command);
  const std::string second = test::ReadThrough(line, "Q");
  EXPECT_EQ(second.size(), test::kFrameBytes) << second.substr(0, 40);
  EXPECT_EQ(test::FrameValues(second).size(), 512u);

  EndProgram();
}

}  // namespace
}  // namespace marlix
