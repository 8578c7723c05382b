// Sending a file to the line: its bytes raw or with LF to CR, the delays after characters and
// lines on the virtual clock, a file that cannot be read, and one that never ends.

#include "line_sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "named_case.h"
#include "scratch_dir.h"
#include "scripted_device.h"

namespace marlix {
namespace {

/** A write as it reached the device, at its time in ms from the start of the send. */
struct MsWrite {
  int64_t ms;
  std::string bytes;
  bool operator==(const MsWrite&) const = default;
};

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
      if (sender.Waits() == TSendWait::Delay) nowMs = std::max(nowMs, sender.DueMs());
      else if (sender.Waits() != TSendWait::None) return false;
    }
    return !sender.Active();
  }

  void SetUp() override {
    // The delays count on a clock of the test's own, in ms; each write is timed on it.
    sender.SetClock([this] { return nowMs; });
    port->onWrite = [this](test::ScriptedDevice&, const std::string& bytes) { writes.push_back({nowMs - kStartMs, bytes}); };
  }

  static constexpr int64_t kStartMs = 5000;
  test::ScratchDir dir;
  VirtualTickClock clock{1000};
  TBoardLine line{clock};
  test::ScriptedPort port{line};
  TLineSender sender;
  int64_t nowMs = kStartMs;
  std::vector<MsWrite> writes;
};

struct PacingCase : test::NamedCase {
  std::string file;
  TSendOptions options;
  std::vector<MsWrite> writes;  // ms counted from the start
};

class SendPacing : public LineSenderTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(SendPacing, WritesLeaveAtTheMillisecondTheDelaysSet) {
  const PacingCase& c = GetParam();
  ASSERT_TRUE(sender.SendFrom(FileWith(c.file), c.file.size(), "file", c.options));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(writes, c.writes);
  EXPECT_EQ(sender.Sent(), c.file.size());
}

// The delays are exact to the millisecond: 1 ms is not rounded up to a tick of the PC clock.
INSTANTIATE_TEST_SUITE_P(
    Send, SendPacing,
    ::testing::Values(
        PacingCase{"NoDelayGoesAWindowAtATimeRaw", "ab\r\ncd\n", {}, {{0, "ab\r\ncd\n"}}},
        PacingCase{"CharDelayAfterEveryByte", "ab\n", {false, 100, 0}, {{0, "a"}, {100, "b"}, {200, "\n"}}},
        PacingCase{"OneMsIsOneMs", "abc", {false, 1, 0}, {{0, "a"}, {1, "b"}, {2, "c"}}},
        PacingCase{"LineDelayAfterEveryLine", "ab\ncd\n", {false, 0, 300}, {{0, "ab\n"}, {300, "cd\n"}}},
        PacingCase{"BothAddUpAtALineEnd",
                   "ab\ncd",
                   {false, 7, 30},
                   {{0, "a"}, {7, "b"}, {14, "\n"}, {51, "c"}, {58, "d"}}},
        PacingCase{"RawCrLfEndsAtItsLf", "a\r\nb\rc", {false, 0, 300}, {{0, "a\r\n"}, {300, "b\r"}, {600, "c"}}},
        PacingCase{"LfToCrMakesEveryBreakOneCr", "a\r\nb\nc\rd", {true, 0, 0}, {{0, "a\rb\rc\rd"}}},
        PacingCase{"LfToCrDelaysAfterTheCr", "a\r\nb\n", {true, 100, 300}, {{0, "a"}, {100, "\r"}, {500, "b"}, {600, "\r"}}},
        PacingCase{"LongestDelaysAddUpWithoutOverflow",
                   "\na",
                   {false, 4294967295u, 4294967295u},
                   {{0, "\n"}, {8589934590, "a"}}}),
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
  ASSERT_EQ(sender.Waits(), TSendWait::Delay);
  EXPECT_EQ(sender.DueMs(), kStartMs + 1000);
  nowMs += 999;
  EXPECT_TRUE(sender.Feed(line));
  EXPECT_EQ(sender.Waits(), TSendWait::Delay) << "a millisecond is left";
  EXPECT_EQ(port->Written(), "a");
  sender.Cancel();
  nowMs += 1000;
  EXPECT_TRUE(sender.Feed(line));
  EXPECT_EQ(port->Written(), "a");
  EXPECT_EQ(sender.Sent(), 1u);
}

}  // namespace
}  // namespace marlix
