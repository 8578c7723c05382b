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

/** Reads the line with ReadComm, as the console does, until the text ends with end. */
std::string ReadUntilEnd(const std::string& end) {
  return test::ReadUntil([&](const std::string& text) { return text.ends_with(end); });
}

class LinkE2e : public ::testing::Test {
 protected:
  void TearDown() override { CloseBoardPort(); }
  RecordingDesktop desktop;
};

TEST_F(LinkE2e, MemoryTestOnTheBoardProcess) {
  BoardProcess board;
  ASSERT_FALSE(board.SlavePath().empty());
  OpenBoardPort(PortConfig(board.SlavePath()), nullptr);
  ASSERT_GE(CommId, 0);
  ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;

  ASSERT_EQ(SelectBoardProgram(nullptr, '8', CommId), 0);
  // The drain right after the digit took the "P" echo; the digit's echo comes a tick later
  // and opens what the memory test prints.
  EXPECT_EQ(ReadUntilEnd("Marlix> "), kMemoryTestAnswer);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(LinkE2e, ConsoleLineAfterTheHandshake) {
  BoardProcess board({"--baud", "115200"});
  ASSERT_FALSE(board.SlavePath().empty());
  OpenBoardPort(PortConfig(board.SlavePath()), nullptr);
  ASSERT_GE(CommId, 0);
  ASSERT_EQ(SelectBoardProgram(nullptr, '1', CommId), 0);
  // The oscilloscope program starts with its digit, then answers only its command lines.
  EXPECT_EQ(ReadUntilEnd("1"), "1");
  WriteComm(CommId, "R");
  EXPECT_EQ(ReadUntilEnd("Marlix> "), "R\r\nMarlix> ");
  WriteComm(CommId, "\r");
  EXPECT_EQ(ReadUntilEnd("Marlix> "), "\r\nMarlix> ");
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
  OpenBoardPort(config, nullptr);
  if (!GetParam().stopBeforeOpen) {
    // Our descriptor keeps the pty's number from being reused while the board dies.
    ASSERT_GE(CommId, 0);
    ASSERT_TRUE(WIFSIGNALED(board.Stop(SIGKILL)));
    unlink(link.c_str());
  }

  EXPECT_EQ(SelectBoardProgram(nullptr, '8', CommId), -1);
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
  OpenBoardPort(PortConfig(board.SlavePath()), nullptr);
  ASSERT_GE(CommId, 0);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs(":0400100012345678D8\n:00000001FF\n", file);
  std::rewind(file);
  const uint64_t moment = TicksIn(std::chrono::nanoseconds(INT64_MAX / 1193182)) + 1;
  RealTickClock clock(StartOfTick(moment) - 8 * StartOfTick(1));
  InstallTickClock(&clock);
  const uint64_t before = clock.Count();
  const int16_t result = DownloadObjectFile(nullptr, file, CommId);
  const uint64_t after = clock.Count();
  InstallTickClock(nullptr);
  std::fclose(file);

  EXPECT_EQ(result, 0);
  EXPECT_LT(before, moment);
  EXPECT_GT(after, moment);
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  EXPECT_NE(ReadUntilEnd("Marlix> ").find("Loaded 2 words at 0008-0009, checksums OK"), std::string::npos);
}

TEST_F(LinkE2e, MemoryTestOnTheBuiltInEmulator) {
  RegisterSimDevice();
  OpenBoardPort(PortConfig("SIM"), nullptr);
  ASSERT_GE(CommId, 0);
  ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  ASSERT_EQ(SelectBoardProgram(nullptr, '8', CommId), 0);
  EXPECT_EQ(ReadUntilEnd("Marlix> "), kMemoryTestAnswer);
  TCommSettings settings;
  ASSERT_EQ(GetCommState(CommId, settings), 0);
  EXPECT_EQ(CommSettingsText(settings), "9600 8N1");
}

}  // namespace
}  // namespace marlix
