// The program's board link against the emulator: the real marlix-board process on a pty, and
// CommPort=SIM. Real time throughout; deadlines only keep a broken build from hanging.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "board_link.h"
#include "board_process.h"
#include "comm.h"
#include "download.h"
#include "ini_table.h"
#include "instrument_read.h"
#include "named_case.h"
#include "recording_desktop.h"
#include "sim_device.h"
#include "tick_clock.h"

namespace marlix {
namespace {

using test::BoardProcess;
using test::RecordingDesktop;

const std::string kMemoryTestAnswer =
    "8\r\nMemory test: program memory 64K words OK, data memory 32K words OK\r\nMarlix> ";
const std::string kNotResponding = "Marlix not responding.\n\rCheck serial connection.";

TIniTable PortConfig(const std::string& port) {
  return TIniTable::FromText("[Port]\nCommPort=" + port +
                             "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
}

/** Reads the line, as the console does, until the text ends with end. */
std::string ReadUntilEnd(TBoardLine& line, const std::string& end) {
  return test::ReadUntil(line, [&](const std::string& text) { return text.ends_with(end); });
}

class LinkE2e : public ::testing::Test {
 protected:
  RecordingDesktop desktop;
  RealTickClock clock;
  TBoardLine line{clock};
};

TEST_F(LinkE2e, MemoryTestOnTheBoardProcess) {
  BoardProcess board;
  ASSERT_FALSE(board.SlavePath().empty());
  line.OpenBoardPort(PortConfig(board.SlavePath()), nullptr);
  ASSERT_GE(line.Id(), 0);
  ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;

  ASSERT_EQ(line.SelectBoardProgram(nullptr, '8'), 0);
  // The drain right after the digit took the "P" echo; the digit's echo comes a tick later
  // and opens what the memory test prints.
  EXPECT_EQ(ReadUntilEnd(line, "Marlix> "), kMemoryTestAnswer);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(LinkE2e, ConsoleLineAfterTheHandshake) {
  BoardProcess board({"--baud", "115200"});
  ASSERT_FALSE(board.SlavePath().empty());
  line.OpenBoardPort(PortConfig(board.SlavePath()), nullptr);
  ASSERT_GE(line.Id(), 0);
  ASSERT_EQ(line.SelectBoardProgram(nullptr, '1'), 0);
  // The oscilloscope program starts with its digit, then answers only its command lines.
  EXPECT_EQ(ReadUntilEnd(line, "1"), "1");
  line.Write("R");
  EXPECT_EQ(ReadUntilEnd(line, "Marlix> "), "R\r\nMarlix> ");
  line.Write("\r");
  EXPECT_EQ(ReadUntilEnd(line, "Marlix> "), "\r\nMarlix> ");
}

struct GoneCase : test::NamedCase {
  bool stopBeforeOpen;
  std::vector<std::string> messages;  // texts the user sees, in order
};

class BoardGone : public LinkE2e, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(BoardGone, HandshakeReportsNotResponding) {
  // The port is named by the board's link, which it removes when it stops: a pty number that
  // the kernel hands to another test's board the moment this one is gone must not be opened.
  const std::string link = "/tmp/marlix-e2e-gone-" + std::to_string(getpid()) + "-" + GetParam().name;
  BoardProcess board({"--link", link});
  ASSERT_FALSE(board.SlavePath().empty());
  const TIniTable config = PortConfig(link);
  if (GetParam().stopBeforeOpen) {
    ASSERT_TRUE(WIFEXITED(board.Stop(SIGTERM)));
  }
  line.OpenBoardPort(config, nullptr);
  if (!GetParam().stopBeforeOpen) {
    // Our descriptor keeps the pty's number from being reused while the board dies.
    ASSERT_GE(line.Id(), 0);
    ASSERT_TRUE(WIFSIGNALED(board.Stop(SIGKILL)));
    unlink(link.c_str());
  }

  EXPECT_EQ(line.SelectBoardProgram(nullptr, '8'), -1);
  std::vector<std::string> texts;
  for (const auto& m : desktop.messages) texts.push_back(m.text);
  EXPECT_EQ(texts, GetParam().messages);
  ASSERT_FALSE(desktop.messages.empty());
  const auto& last = desktop.messages.back();
  EXPECT_EQ(last.caption, "Communications Error");
  EXPECT_EQ(last.style, kMbIconExclamation);
  EXPECT_EQ(last.owner, nullptr);
}

INSTANTIATE_TEST_SUITE_P(E2e, BoardGone,
                         ::testing::Values(GoneCase{"KilledWhilePortOpen", false, {kNotResponding}},
                                           GoneCase{"StoppedBeforeOpen", true,
                                                    {"Error setting up COM port", kNotResponding}}),
                         test::CaseName());

// After 2 h 9 min of running the old clock's arithmetic overflowed, and a download that
// crossed that moment never ended. Here the clock is started as if the program had been
// open that long, a few ticks short of the moment.
TEST_F(LinkE2e, DownloadAcrossTwoHoursOfRunning) {
  BoardProcess board;
  ASSERT_FALSE(board.SlavePath().empty());
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs(":0400100012345678D8\n:00000001FF\n", file);
  std::rewind(file);
  const uint64_t moment = TicksIn(std::chrono::nanoseconds(INT64_MAX / 1193182)) + 1;
  RealTickClock longRun(StartOfTick(moment) - 8 * StartOfTick(1));
  TBoardLine lineOnLongRun(longRun);
  lineOnLongRun.OpenBoardPort(PortConfig(board.SlavePath()), nullptr);
  ASSERT_GE(lineOnLongRun.Id(), 0);

  const uint64_t before = longRun.Count();
  const int16_t result = lineOnLongRun.DownloadObjectFile(nullptr, file);
  const uint64_t after = longRun.Count();
  std::fclose(file);

  EXPECT_EQ(result, 0);
  EXPECT_LT(before, moment);
  EXPECT_GT(after, moment);
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  EXPECT_NE(ReadUntilEnd(lineOnLongRun, "Marlix> ").find("Loaded 2 words at 0008-0009, checksums OK"), std::string::npos);
}

TEST_F(LinkE2e, MemoryTestOnTheBuiltInEmulator) {
  RegisterSimDevice(line.Devices());
  line.OpenBoardPort(PortConfig("SIM"), nullptr);
  ASSERT_GE(line.Id(), 0);
  ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  ASSERT_EQ(line.SelectBoardProgram(nullptr, '8'), 0);
  EXPECT_EQ(ReadUntilEnd(line, "Marlix> "), kMemoryTestAnswer);
  TCommSettings settings;
  ASSERT_TRUE(line.CurrentSettings(settings));
  EXPECT_EQ(CommSettingsText(settings), "9600 8N1");
}

}  // namespace
}  // namespace marlix
