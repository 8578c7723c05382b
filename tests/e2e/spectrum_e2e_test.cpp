// The spectrum analyzer program of the real marlix-board process, through the program's board
// link on a pty: the start digit, then one whole frame of 256 bins for each command line, with
// the peak of "Recv 1" at its frequency. Deadlines only keep a broken build from hanging.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "comm.h"
#include "instrument_e2e.h"
#include "instrument_read.h"

namespace marlix {
namespace {

using SpectrumE2e = test::InstrumentE2e;

/** The magnitudes of a frame's 256 bins, each a real and an imaginary part. */
std::vector<double> Magnitudes(const std::string& frame) {
  const std::vector<int16_t> parts = test::FrameValues(frame);
  std::vector<double> magnitudes;
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    magnitudes.push_back(std::abs(std::complex<double>(parts[i], parts[i + 1])));
  return magnitudes;
}

TEST_F(SpectrumE2e, Recv1PeaksAtTheBinOfOneKilohertz) {
  ASSERT_NO_FATAL_FAILURE(StartBoardAndProgram('2'));

  // The analyzer's initial line: 390 Hz a division (12.1875 Hz a bin), "Recv 1" at 0.8 V a
  // division.
  const std::string command = "P00000001000940250001";
  line.Write(command);
  const std::string first = test::ReadThrough(line, "Q");
  ASSERT_EQ(first.size(), 1 + test::kFrameBytes) << first.substr(0, 40);
  EXPECT_EQ(first[0], '2');
  const std::vector<double> m = Magnitudes(first.substr(1));
  ASSERT_EQ(m.size(), 256u) << first.substr(1, 40);

  // 1 kHz is bin 82.05: one peak of 0.5 V at 0.8 V a division (0.625 of 8175 units), its
  // neighbours lower, and nothing three bins away or further.
  ASSERT_EQ(std::max_element(m.begin(), m.end()) - m.begin(), 82);
  EXPECT_NEAR(m[82], 5109, 50);
  EXPECT_LT(m[81], 0.6 * m[82]);
  EXPECT_LT(m[83], 0.6 * m[82]);
  for (size_t k = 0; k < m.size(); ++k) {
    if (k < 79 || k > 85) {
      ASSERT_LT(m[k], 0.01 * m[82]) << k;
    }
  }

  // The next line: a frame of its own, with no start digit before it.
  line.Write(command);
  const std::string second = test::ReadThrough(line, "Q");
  ASSERT_EQ(second.size(), test::kFrameBytes) << second.substr(0, 40);
  const std::vector<double> again = Magnitudes(second);
  ASSERT_EQ(again.size(), 256u);
  EXPECT_EQ(std::max_element(again.begin(), again.end()) - again.begin(), 82);

  EndProgram();
}

}  // namespace
}  // namespace marlix
