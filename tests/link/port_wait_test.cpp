// A port that is not there at start, or that another program holds, is waited for like a lost
// line and opened with the settings it was asked for once it comes.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board_line.h"
#include "board_link.h"
#include "comm.h"
#include "named_case.h"
#include "pseudo_terminal.h"
#include "recording_desktop.h"
#include "scratch_dir.h"

namespace marlix {
namespace {

namespace fs = std::filesystem;

// The settings are in the order rate, data bits, parity, stop bits. Parity 0 with a final 0 reads
// back as "19200 8N1"; parity 2 asks for even parity, which the refusal test relies on.
TPortRequest Request(const std::string& port, uint8_t parity = 0) {
  return TPortRequest{port, {19200, 8, parity, 0}};
}

// Another program's hold on a tty: its own open of the device with the advisory lock taken.
class Holder {
 public:
  // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK keeps the
  // open from waiting for a carrier.
  explicit Holder(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    // An flock lock belongs to the open file description, not to the process, so this open
    // conflicts with the line's own open even though both happen in one test program. LOCK_NB
    // makes a lock already taken show up as false instead of a hang.
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~Holder() { Release(); }
  bool Locked() const { return locked_; }
  // Closing the only descriptor of this open drops the lock with it. Setting fd_ to -1 lets the
  // destructor call this again after a test has released early. locked_ is not reset: it tells
  // only whether the lock was obtained at construction.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool locked_ = false;
};

class PortWait : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(board.Ok()); }
  // Attempts that find the port still missing or held; true when none of them opened it or
  // said anything.
  bool QuietAttempts(size_t statusCount) {
    // Three attempts in a row, since a status repeated on each one would show in the count
    // compared below.
    for (int attempt = 0; attempt < 3; ++attempt)
      if (line.ReopenBoardLine()) return false;
    return line.Id() < 0 && desktop.status.size() == statusCount;
  }

  // Members are built in this order and destroyed in reverse, so the desktop and the clock exist
  // before the line and outlast it.
  test::RecordingDesktop desktop;
  VirtualTickClock clock;
  TBoardLine line{clock};
  test::ScratchDir dir;
  test::PseudoTerminal board;
  // Nothing exists under this name at first. A test makes the port appear by creating a symlink
  // here to the pseudo-terminal's slave, so the requested name stays the same throughout.
  const std::string link = (dir / "board").string();
};

TEST_F(PortWait, AMissingPortIsWaitedForAndOpenedWithTheAskedSettingsWhenItComes) {
  const uint32_t losses = line.Status().Losses;
  line.OpenBoardPort(Request(link), nullptr);
  EXPECT_LT(line.Id(), 0);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  EXPECT_EQ(desktop.status.back(), "Waiting for " + link + " (not found)");
  EXPECT_EQ(line.Status().State, TLineState::Lost);
  EXPECT_TRUE(line.Status().Retrying);
  EXPECT_TRUE(line.Status().Waiting);
  EXPECT_EQ(line.LostLineText(), "Waiting for " + link + " (not found)");
  EXPECT_EQ(line.Status().Losses, losses) << "a line never open is not lost";
  // The count is taken here, after the failed open has put up its own status, so only what the
  // attempts add would fail this.
  EXPECT_TRUE(QuietAttempts(desktop.status.size()));

  fs::create_symlink(board.SlavePath(), link);
  ASSERT_TRUE(line.ReopenBoardLine()) << desktop.status.back();
  ASSERT_GE(line.Id(), 0);
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 19200 8N1");
  EXPECT_EQ(line.Status().State, TLineState::Open);
  EXPECT_FALSE(line.Status().Waiting);
  TCommSettings settings;
  ASSERT_TRUE(line.CurrentSettings(settings));
  EXPECT_EQ(CommSettingsText(settings), "19200 8N1");
  EXPECT_TRUE(settings.fNull);
  ASSERT_EQ(line.Write("R"), 1);
  EXPECT_EQ(board.AwaitAndTake(), "R");
  EXPECT_EQ(desktop.messages.size(), 1u) << "the wait never shows a box again";
}

TEST_F(PortWait, APortHeldByAnotherProgramIsOpenedOnceItIsReleased) {
  fs::create_symlink(board.SlavePath(), link);
  // The lock must be taken before the port is opened, or the line would find it free.
  Holder holder(link);
  ASSERT_TRUE(holder.Locked());
  line.OpenBoardPort(Request(link), nullptr);
  EXPECT_LT(line.Id(), 0);
  EXPECT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.status.back(), "Waiting for " + link + " (in use by another program)");
  EXPECT_TRUE(QuietAttempts(desktop.status.size()));

  holder.Release();
  ASSERT_TRUE(line.ReopenBoardLine()) << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 19200 8N1");
  EXPECT_EQ(desktop.messages.size(), 1u);
}

TEST_F(PortWait, TheStatusFollowsTheReasonOnceEachTimeItChanges) {
  line.OpenBoardPort(Request(link), nullptr);
  const size_t told = desktop.status.size();
  fs::create_symlink(board.SlavePath(), link);
  Holder holder(link);
  ASSERT_TRUE(holder.Locked());
  // The attempt still fails, but its reason has moved from not found to in use, which is worth
  // exactly one more status; the attempts after it add none.
  EXPECT_FALSE(line.ReopenBoardLine());
  ASSERT_EQ(desktop.status.size(), told + 1);
  EXPECT_EQ(desktop.status.back(), "Waiting for " + link + " (in use by another program)");
  EXPECT_TRUE(QuietAttempts(told + 1));
  holder.Release();
  EXPECT_TRUE(line.ReopenBoardLine());
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 19200 8N1");
}

TEST_F(PortWait, APortThatComesButRefusesASettingKeepsItsOwnWithoutAnotherBox) {
  line.OpenBoardPort(Request(link, 2), nullptr);
  fs::create_symlink(board.SlavePath(), link);
  ASSERT_TRUE(line.ReopenBoardLine());
  // rfind with position 0 matches only at the start, so this is a prefix test. The settings after
  // the name are the device's own and are not pinned down.
  EXPECT_EQ(desktop.status.back().rfind("Connected: " + link + " ", 0), 0u) << desktop.status.back();
  EXPECT_NE(desktop.status.back().find("(refused: the device does not carry even parity)"), std::string::npos)
      << desktop.status.back();
  EXPECT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(line.Status().State, TLineState::Open);
}

TEST_F(PortWait, ClosingThePortEndsTheWait) {
  line.OpenBoardPort(Request(link), nullptr);
  line.CloseBoardPort();
  EXPECT_EQ(line.Status().State, TLineState::Closed);
  EXPECT_FALSE(line.Status().Waiting);
  fs::create_symlink(board.SlavePath(), link);
  // Counted after the close, so a status from closing itself does not matter, only one from the
  // attempt that follows.
  const size_t statusCount = desktop.status.size();
  EXPECT_FALSE(line.ReopenBoardLine());
  EXPECT_LT(line.Id(), 0);
  EXPECT_EQ(line.Status().State, TLineState::Closed);
  EXPECT_EQ(desktop.status.size(), statusCount);
}

// Names that are not waited for: the status line says why they did not open, as always.
struct NotWaitedCase : test::NamedCase {
  const char* port;
  // Only the beginning is compared, so a case can stop where the wording depends on the system, as
  // the refused TCP connection does right after the bracket.
  const char* statusStart;
};

class NotWaited : public ::testing::TestWithParam<NotWaitedCase> {
 protected:
  test::RecordingDesktop desktop;
  VirtualTickClock clock;
  TBoardLine line{clock};
};

TEST_P(NotWaited, SaysNotConnectedAndLeavesTheLineClosed) {
  line.OpenBoardPort(Request(GetParam().port), nullptr);
  EXPECT_LT(line.Id(), 0);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back().rfind(GetParam().statusStart, 0), 0u) << desktop.status.back();
  EXPECT_EQ(line.Status().State, TLineState::Closed);
  EXPECT_FALSE(line.Status().Retrying);
  EXPECT_EQ(desktop.messages.size(), 1u);
  line.CloseBoardPort();
}

// The cases count on the machine having no pseudo-terminal of that number and nothing listening on
// loopback port 1.
INSTANTIATE_TEST_SUITE_P(
    PortWait, NotWaited,
    ::testing::Values(NotWaitedCase{"PseudoTerminalByItsNumber", "/dev/pts/987654", "Not connected: /dev/pts/987654 (not found"},
                      NotWaitedCase{"MissingConfiguration", "BadValue", "Not connected: BadValue (not found"},
                      NotWaitedCase{"RelativeName", "marlix-no-such-board", "Not connected: marlix-no-such-board (not found"},
                      NotWaitedCase{"TcpRefused", "tcp:127.0.0.1:1", "Not connected: tcp:127.0.0.1:1 ("}),
    test::CaseName());

}  // namespace
}  // namespace marlix
