// The console's read of the line: one read of at most 4000 bytes, the error state
// cleared after a read that brings nothing, nothing at all while no line is open.

#include "console_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "board_link.h"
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

}  // namespace
}  // namespace marlix
