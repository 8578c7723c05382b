// The console's read of the line: one read of at most 4000 bytes, the error state
// cleared after a read that brings nothing, nothing at all while no line is open; and how long
// it may leave the line unread after a read.

#include "console_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "board_link.h"
#include "named_case.h"
#include "recording_desktop.h"
#include "scripted_device.h"

namespace marlix {
namespace {

class ConsoleReaderTest : public ::testing::Test {
 protected:
  VirtualTickClock clock;
  TBoardLine line{clock};
  test::ScriptedPort port{line};
  TConsoleModel console;
};

TEST_F(ConsoleReaderTest, ReadsOnceAndHandsTheBytesToTheConsole) {
  port->Feed("hello\r\n");
  const TLineRead read = ReadLineIntoConsole(line, console);
  EXPECT_EQ(read.Count, 7);
  EXPECT_EQ(console.Text(), "hello\r\n");
  EXPECT_STREQ(reinterpret_cast<const char*>(read.Bytes.data()), "hello\r\n") << "the bytes are ended as text";
  EXPECT_EQ(port->reads, 1);
  EXPECT_EQ(port->errorReads, 0);
}

TEST_F(ConsoleReaderTest, TakesAtMost4000BytesARead) {
  port->Feed(std::string(4500, 'x'));
  EXPECT_EQ(ReadLineIntoConsole(line, console).Count, kRxReadMax);
  EXPECT_EQ(console.Length(), 4000u);
  EXPECT_EQ(ReadLineIntoConsole(line, console).Count, 500);
  EXPECT_EQ(console.Length(), 4500u);
}

TEST_F(ConsoleReaderTest, AnEmptyReadClearsTheErrorState) {
  const TLineRead read = ReadLineIntoConsole(line, console);
  EXPECT_EQ(read.Count, 0);
  EXPECT_EQ(port->errorReads, 1);
  EXPECT_EQ(console.Length(), 0u);
}

TEST_F(ConsoleReaderTest, TheEchoOfATypedCharacterIsDropped) {
  console.TypeChar('x');
  port->Feed("x> ");
  ReadLineIntoConsole(line, console);
  EXPECT_EQ(console.Text(), "x> ");
  EXPECT_EQ(console.EchoPending(), 0);
}

TEST_F(ConsoleReaderTest, AReadOfNulBytesOnlyShowsNothingYetTellsThatBytesArrived) {
  TCommSettings settings;
  ASSERT_TRUE(line.CurrentSettings(settings));
  settings.fNull = true;
  ASSERT_EQ(line.Devices().SetCommState(settings), 0);
  port->Feed(std::string(3000, '\0'));
  TLineRead read = ReadLineIntoConsole(line, console);
  EXPECT_EQ(read.Count, 0);
  EXPECT_EQ(read.Arrived, 3000);
  EXPECT_EQ(read.Errors, 0);
  EXPECT_EQ(console.Length(), 0u);

  port->Feed(std::string("\0H\0I", 4));
  read = ReadLineIntoConsole(line, console);
  EXPECT_EQ(read.Count, 2);
  EXPECT_EQ(read.Arrived, 4);
  EXPECT_EQ(console.Text(), "HI");

  read = ReadLineIntoConsole(line, console);
  EXPECT_EQ(read.Count, 0);
  EXPECT_EQ(read.Arrived, 0) << "nothing came";
}

TEST_F(ConsoleReaderTest, NoLineOpenReadsNothing) {
  TBoardLine unopened{clock};
  EXPECT_EQ(ReadLineIntoConsole(unopened, console).Count, 0);
  EXPECT_EQ(console.Length(), 0u);
}

struct PauseCase : test::NamedCase {
  TLineSettings settings;
  int frameMs;
  int pauseMs;
};

class ReadPauseTable : public ::testing::TestWithParam<PauseCase> {};

// Half of a 4096-byte buffer is 2048 characters: at 921600 baud and 10 bits a character they
// come in 22.2 ms, with parity and two stop bits (11) in 24.4 ms.
TEST_P(ReadPauseTable, IsAFrameOrLessWhereTheLineFillsHalfATtyBufferSooner) {
  const PauseCase& c = GetParam();
  EXPECT_EQ(ReadPauseMs(c.settings, c.frameMs), c.pauseMs);
}

// A read brings at most what the line carries in a pause while it keeps its rate; one that
// brings more than half as much again comes from a line faster than its settings (a
// pseudo-terminal), which is read on at once. 115200 baud carries 1152 characters in 100 ms.
struct ArrivedCase : test::NamedCase {
  uint32_t baud;
  size_t arrived;
  int pauseMs;
};

class ReadPauseArrivedTable : public ::testing::TestWithParam<ArrivedCase> {};

TEST_P(ReadPauseArrivedTable, NoPauseForALineFasterThanItsSettings) {
  const ArrivedCase& c = GetParam();
  EXPECT_EQ(ReadPauseMs(TLineSettings{.BaudRate = c.baud}, 100, c.arrived), c.pauseMs);
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleReader, ReadPauseArrivedTable,
    ::testing::Values(ArrivedCase{"APieceAt115200", 115200, 64, 100},
                      ArrivedCase{"APauseWorthAt115200", 115200, 1152, 100},
                      ArrivedCase{"HalfAsMuchAgainAt115200", 115200, 1728, 100},
                      ArrivedCase{"MoreAt115200", 115200, 1729, 0},
                      ArrivedCase{"AFullReadAt921600", 921600, 4000, 0},
                      ArrivedCase{"HalfATtyBufferAt921600", 921600, 2048, 22},
                      ArrivedCase{"MoreThanTheLineCarriesAt921600", 921600, 3041, 0}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    ConsoleReader, ReadPauseTable,
    ::testing::Values(PauseCase{"At9600", {.BaudRate = 9600}, 50, 50},
                      PauseCase{"At115200", {.BaudRate = 115200}, 50, 50},
                      PauseCase{"At460800", {.BaudRate = 460800}, 50, 44},
                      PauseCase{"At921600", {.BaudRate = 921600}, 50, 22},
                      PauseCase{"At921600WithOneAndAHalfStopBits", {.BaudRate = 921600, .StopBits = 1}, 50, 23},
                      PauseCase{"At921600SevenEvenTwo", {.BaudRate = 921600, .ByteSize = 7, .Parity = 2, .StopBits = 2}, 50, 24},
                      PauseCase{"At4000000", {.BaudRate = 4000000}, 50, 5},
                      PauseCase{"ShorterFrame", {.BaudRate = 921600}, 16, 16},
                      PauseCase{"NoRate", {.BaudRate = 0}, 50, 50}),
    test::CaseName());

}  // namespace
}  // namespace marlix
