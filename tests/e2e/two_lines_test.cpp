// Two lines open at once, each on its own marlix-board process: a download to one while the
// other's console receives. Real time; the bounds only keep a broken build from hanging.

#include <poll.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board_line.h"
#include "board_process.h"
#include "console_model.h"
#include "console_reader.h"
#include "deadline.h"
#include "download.h"
#include "ini_table.h"
#include "instrument_read.h"
#include "recording_desktop.h"

namespace marlix {
namespace {

using namespace std::chrono_literals;

const std::string kMemoryTestAnswer =
    "8\r\nMemory test: program memory 64K words OK, data memory 32K words OK\r\nMarlix> ";

TIniTable PortConfig(const std::string& port) {
  return TIniTable::FromText("CommPort=" + port + "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
}

/**
 * The other line's console, read between the records of the download as the program's event
 * loop reads it during the download's waits. Before the second pass it waits until the console
 * has the other board's whole answer, so that the answer is received while the download runs.
 */
class OtherConsole : public DownloadProgress {
 public:
  OtherConsole(TBoardLine& line, TConsoleModel& console) : line_(line), console_(console) {}

  void Begin(int) override {}
  void Pass(char letter) override {
    if (letter != 'L') return;
    const test::Deadline deadline;
    while (!console_.Text().ends_with("Marlix> ") && !deadline.Passed()) {
      pollfd p{line_.ReadyFd(), POLLIN, 0};
      if (::poll(&p, 1, deadline.LeftMs()) > 0) ReadLineIntoConsole(line_, console_);
    }
    answeredBeforeSecondPass = console_.Text();
  }
  void Sent(int) override {
    ReadLineIntoConsole(line_, console_);
    ++records;
  }
  bool Cancelled() override { return false; }
  void End() override { ++ended; }

  std::string answeredBeforeSecondPass;
  int records = 0;
  int ended = 0;

 private:
  TBoardLine& line_;
  TConsoleModel& console_;
};

TEST(TwoLines, DownloadToOneWhileTheOthersConsoleReceives) {
  test::RecordingDesktop desktop;
  test::BoardProcess loading;
  test::BoardProcess testing;
  ASSERT_FALSE(loading.SlavePath().empty());
  ASSERT_FALSE(testing.SlavePath().empty());
  // Both lines pace on the one clock of the program.
  RealTickClock clock;
  TBoardLine loaded(clock);
  TBoardLine other(clock);
  ASSERT_TRUE(loaded.OpenBoardPort(PortConfig(loading.SlavePath()), nullptr)) << loaded.StatusText();
  ASSERT_TRUE(other.OpenBoardPort(PortConfig(testing.SlavePath()), nullptr)) << other.StatusText();
  EXPECT_EQ(loaded.StatusText(), "Connected: " + loading.SlavePath() + " 9600 8N1");
  EXPECT_EQ(other.StatusText(), "Connected: " + testing.SlavePath() + " 9600 8N1");

  // The other board runs its memory test, whose answer comes while the first one loads.
  ASSERT_EQ(other.SelectBoardProgram(nullptr, '8'), 0);
  TConsoleModel console;
  OtherConsole progress(other, console);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs(":0400100012345678D8\n:00000001FF\n", file);
  std::rewind(file);
  const int16_t result = loaded.DownloadObjectFile(nullptr, file, &progress);
  std::fclose(file);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(progress.records, 4) << "two records in each pass";
  EXPECT_EQ(progress.ended, 1);
  EXPECT_EQ(progress.answeredBeforeSecondPass, kMemoryTestAnswer);
  EXPECT_EQ(console.Text(), kMemoryTestAnswer) << "the download's bytes reached the other board";
  EXPECT_EQ(test::ReadUntil(loaded, [](const std::string& text) { return text.ends_with("Marlix> "); }),
            "G\r\nLoaded 2 words at 0008-0009, checksums OK\r\nMarlix> ");
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  EXPECT_EQ(loaded.Status().Losses + other.Status().Losses, 0u);
}

}  // namespace
}  // namespace marlix
