// Sending a file to the line: its bytes raw or with LF to CR, the delays after characters and
// lines on the virtual clock, a file that cannot be read, and one that never ends.

#include "line_sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "named_case.h"
#include "scratch_dir.h"
#include "scripted_device.h"

namespace marlix {
namespace {

struct TicksCase : test::NamedCase {
  uint32_t ms;
  uint32_t ticks;
};

class DelayTicksTable : public ::testing::TestWithParam<TicksCase> {};

TEST_P(DelayTicksTable, RoundUpToWholeTicks) { EXPECT_EQ(DelayTicks(GetParam().ms), GetParam().ticks); }

INSTANTIATE_TEST_SUITE_P(Send, DelayTicksTable,
                         ::testing::Values(TicksCase{"None", 0, 0}, TicksCase{"OneMs", 1, 1}, TicksCase{"UnderATick", 54, 1},
                                           TicksCase{"JustOverATick", 55, 2}, TicksCase{"OneSecond", 1000, 19},
                                           TicksCase{"LongestDoesNotOverflow", 4294967295u, 78196376}),
                         test::CaseName());

class LineSenderTest : public ::testing::Test {
 protected:
  /** The file, written into the scratch folder, opened to send. */
  UniqueFd FileWith(const std::string& bytes) {
    const std::string path = (dir / "file").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  }
  /** Feeds until the send is done, sleeping out every delay on the virtual clock; false when the
      sender waited for anything else or failed. */
  bool RunToEnd() {
    for (int steps = 0; sender.Active() && steps < 100000; ++steps) {
      if (!sender.Feed(line)) return false;
      if (sender.Waits() == TSendWait::Tick) clock.SleepUntil(sender.DueTick());
      else if (sender.Waits() != TSendWait::None) return false;
    }
    return !sender.Active();
  }

  test::ScratchDir dir;
  VirtualTickClock clock{1000};
  TBoardLine line{clock};
  test::ScriptedPort port{line};
  TLineSender sender;
};

struct PacingCase : test::NamedCase {
  std::string file;
  TSendOptions options;
  std::vector<test::TimedWrite> writes;  // ticks counted from the start
};

class SendPacing : public LineSenderTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(SendPacing, WritesLeaveOnTheTicksTheDelaysSet) {
  const PacingCase& c = GetParam();
  ASSERT_TRUE(sender.SendFrom(FileWith(c.file), c.file.size(), "file", c.options));
  ASSERT_TRUE(RunToEnd());
  std::vector<test::TimedWrite> got = port->writes;
  for (test::TimedWrite& w : got) w.tick -= 1000;
  EXPECT_EQ(got, c.writes);
  EXPECT_EQ(sender.Sent(), c.file.size());
}

// 100 ms are 2 ticks, 300 ms are 6.
INSTANTIATE_TEST_SUITE_P(
    Send, SendPacing,
    ::testing::Values(
        PacingCase{"NoDelayGoesAWindowAtATimeRaw", "ab\r\ncd\n", {}, {{0, "ab\r\ncd\n"}}},
        PacingCase{"CharDelayAfterEveryByte", "ab\n", {false, 100, 0}, {{0, "a"}, {2, "b"}, {4, "\n"}}},
        PacingCase{"LineDelayAfterEveryLine", "ab\ncd\n", {false, 0, 300}, {{0, "ab\n"}, {6, "cd\n"}}},
        PacingCase{"BothAddUpAtALineEnd",
                   "ab\ncd",
                   {false, 100, 300},
                   {{0, "a"}, {2, "b"}, {4, "\n"}, {12, "c"}, {14, "d"}}},
        PacingCase{"RawCrLfEndsAtItsLf", "a\r\nb\rc", {false, 0, 300}, {{0, "a\r\n"}, {6, "b\r"}, {12, "c"}}},
        PacingCase{"LfToCrMakesEveryBreakOneCr", "a\r\nb\nc\rd", {true, 0, 0}, {{0, "a\rb\rc\rd"}}},
        PacingCase{"LfToCrDelaysAfterTheCr", "a\r\nb\n", {true, 100, 300}, {{0, "a"}, {2, "\r"}, {10, "b"}, {12, "\r"}}}),
    test::CaseName());

TEST_F(LineSenderTest, AFileLargerThanAPieceGoesWholeWithBoundedMemory) {
  std::string file;
  for (int i = 0; file.size() < 5 * TLineSender::kPiece; ++i) file += "record " + std::to_string(i) + "\n";
  ASSERT_TRUE(sender.SendFrom(FileWith(file), file.size(), "big"));
  EXPECT_TRUE(sender.Add("x") == false) << "a paste waits for the file";
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(port->Written(), file);
  for (const test::TimedWrite& w : port->writes) EXPECT_LE(w.bytes.size(), TLineSender::kWindow);
  EXPECT_EQ(sender.Total(), file.size());
  EXPECT_TRUE(sender.Add("x")) << "done, the sender takes a paste again";
}

TEST_F(LineSenderTest, AReadThatFailsStopsWithTheFilesNameAndKeepsWhatWent) {
  // A directory opens for reading but every read of it fails.
  ASSERT_TRUE(sender.SendFrom(UniqueFd(open(dir.Path().c_str(), O_RDONLY | O_CLOEXEC)), std::nullopt, "/the/dir"));
  EXPECT_FALSE(sender.Feed(line));
  EXPECT_FALSE(sender.Active());
  EXPECT_EQ(sender.Failure(), "cannot read /the/dir: Is a directory");
  EXPECT_EQ(port->Written(), "");
}

TEST_F(LineSenderTest, AFifoThatNeverEndsIsSentInPiecesUntilCancelled) {
  const std::string path = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const UniqueFd reader(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const UniqueFd writer(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.Valid() && writer.Valid());
  ASSERT_TRUE(sender.SendFrom(UniqueFd(dup(reader.Get())), std::nullopt, "fifo"));
  EXPECT_TRUE(sender.Feed(line));
  EXPECT_EQ(sender.Waits(), TSendWait::Source) << "nothing written to the FIFO yet";
  // The writer keeps the FIFO full; the sender takes a piece at a time and hands it on.
  const std::string chunk(4096, 'z');
  uint64_t fed = 0;
  for (int round = 0; round < 64; ++round) {
    while (write(writer.Get(), chunk.data(), chunk.size()) > 0) fed += chunk.size();
    ASSERT_TRUE(sender.Feed(line));
    ASSERT_EQ(sender.Waits(), TSendWait::Source);
    ASSERT_LE(sender.Held(), TLineSender::kWindow + TLineSender::kPiece);
  }
  EXPECT_GT(fed, 4 * TLineSender::kPiece) << "more went through than a piece";
  EXPECT_EQ(sender.Sent(), port->Written().size());
  EXPECT_EQ(sender.Total(), std::nullopt) << "a FIFO has no size";
  sender.Cancel();
  EXPECT_FALSE(sender.Active());
  EXPECT_EQ(sender.SourceFd(), -1) << "cancel lets the FIFO go";
  EXPECT_EQ(port->Written().find_first_not_of('z'), std::string::npos);
}

TEST_F(LineSenderTest, CancelDuringADelayWritesNothingMore) {
  ASSERT_TRUE(sender.SendFrom(FileWith("abc"), 3, "file", {false, 1000, 0}));
  ASSERT_TRUE(sender.Feed(line));
  ASSERT_EQ(sender.Waits(), TSendWait::Tick);
  EXPECT_EQ(sender.DueTick(), 1019u);
  sender.Cancel();
  clock.SleepUntil(2000);
  EXPECT_TRUE(sender.Feed(line));
  EXPECT_EQ(port->Written(), "a");
  EXPECT_EQ(sender.Sent(), 1u);
}

}  // namespace
}  // namespace marlix
