// The oscilloscope program of the real marlix-board process, through the program's board link
// on a pty: the handshake's start digit, then one whole frame for each command line.
// Deadlines only keep a broken build from hanging.

#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>
#include <vector>

#include "board_link.h"
#include "board_process.h"
#include "comm.h"
#include "ini_table.h"
#include "recording_desktop.h"

namespace marlix {
namespace {

using namespace std::chrono_literals;
using test::BoardProcess;
using test::RecordingDesktop;

constexpr size_t kFrameBytes = 2049;

/** Reads with ReadComm, as the instruments do, until end has come (or the deadline). */
std::string ReadThrough(const std::string& end) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && text.find(end) == std::string::npos) {
    const int n = ReadComm(CommId, std::span(RxBuffer).first(kRxReadMax));
    if (n > 0) {
      text.append(reinterpret_cast<const char*>(RxBuffer.data()), static_cast<size_t>(n));
      continue;
    }
    GetCommError(CommId, nullptr);
    pollfd p{CommReadyFd(CommId), POLLIN, 0};
    poll(&p, 1, 20);
  }
  return text;
}

/** The samples of a frame: 512 groups of four upper-case hex digits, then "Q". */
std::vector<int16_t> Samples(const std::string& frame) {
  std::vector<int16_t> samples;
  if (frame.size() != kFrameBytes || frame.back() != 'Q') return samples;
  for (size_t i = 0; i + 4 < frame.size(); i += 4) {
    if (!std::all_of(frame.begin() + static_cast<std::ptrdiff_t>(i), frame.begin() + static_cast<std::ptrdiff_t>(i + 4),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }))
      return {};
    uint16_t v = 0;
    std::from_chars(frame.data() + i, frame.data() + i + 4, v, 16);
    samples.push_back(static_cast<int16_t>(v));
  }
  return samples;
}

class ScopeE2e : public ::testing::Test {
 protected:
  void TearDown() override { CloseBoardPort(); }
  RecordingDesktop desktop;
};

TEST_F(ScopeE2e, StartDigitThenOneFramePerLine) {
  BoardProcess board({"--baud", "115200"});
  ASSERT_FALSE(board.SlavePath().empty());
  OpenBoardPort(TIniTable::FromText("[Port]\nCommPort=" + board.SlavePath() +
                                    "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n"),
                nullptr);
  ASSERT_GE(CommId, 0);
  ASSERT_EQ(SelectBoardProgram(nullptr, '1', CommId), 0);
  ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;

  // The oscilloscope's initial line: level 0, rising, 10 ms a division, "Recv 1" at 0.4 V a
  // division, auto trigger.
  const std::string line = "P00000001000940250001";
  WriteComm(CommId, line);
  const std::string first = ReadThrough("Q");
  ASSERT_EQ(first.size(), 1 + kFrameBytes) << first.substr(0, 40);
  EXPECT_EQ(first[0], '1');
  const std::vector<int16_t> samples = Samples(first.substr(1));
  ASSERT_EQ(samples.size(), 512u) << first.substr(1, 40);
  // The 1 kHz sine of 0.5 V peak: 1.25 divisions, 20437 at the crests.
  const auto [min, max] = std::minmax_element(samples.begin(), samples.end());
  EXPECT_GE(*max, 20000);
  EXPECT_LE(*max, 20438);
  EXPECT_LE(*min, -20000);
  EXPECT_GE(*min, -20438);

  // The recurrent sweep's next line: a frame of its own, with no start digit before it.
  WriteComm(CommId, line);
  const std::string second = ReadThrough("Q");
  EXPECT_EQ(second.size(), kFrameBytes) << second.substr(0, 40);
  EXPECT_EQ(Samples(second).size(), 512u);

  WriteComm(CommId, "R");
  const std::string reset = ReadThrough("Marlix> ");
  EXPECT_EQ(reset, "R\r\nMarlix> ");
}

}  // namespace
}  // namespace marlix
