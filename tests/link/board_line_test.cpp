// The line's state while the program runs: lost when its device hangs up, found again on the
// same path with the configured settings; and a download that loses it on the way.

#include "board_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "board_link.h"
#include "comm.h"
#include "download.h"
#include "ini_table.h"
#include "pseudo_terminal.h"
#include "recording_desktop.h"
#include "scratch_dir.h"
#include "scripted_device.h"
#include "session_terminal.h"
#include "test_texts.h"

namespace marlix {
namespace {

namespace fs = std::filesystem;
using test::RecordingDesktop;
using test::ScriptedDevice;

/** The board's end of a fresh pseudo-terminal. */
using PtyBoard = test::PseudoTerminal;

// Removes the old link first, since create_symlink fails on a name that exists. The remove error
// is dropped because the first call in a test finds nothing to remove, while a failed
// create_symlink throws and ends the test. Between the two steps nothing exists at the path.
void PointLink(const std::string& link, const std::string& target) {
  std::error_code ignored;
  fs::remove(link, ignored);
  fs::create_symlink(target, link);
}

// Gives each test a closed line on a virtual clock. The order of the members matters: line is
// built from clock, so clock stands before it and is destroyed after it, and desktop is there
// before the line can report anything.
class BoardLineTest : public ::testing::Test {
 protected:
  RecordingDesktop desktop;
  VirtualTickClock clock;
  TBoardLine line{clock};
  test::ScratchDir dir;
};

// Follows one line through its whole life: opened through a link, hung up, tried in vain, and
// opened again on a different pseudo-terminal behind the same link. The status text names the link
// throughout, not the device it leads to.
TEST_F(BoardLineTest, LostLineIsLetGoAtOnceAndReopenedOnItsPathWithTheConfiguredSettings) {
  const std::string link = dir / "board";
  auto board = std::make_unique<PtyBoard>();
  ASSERT_FALSE(board->SlavePath().empty());
  PointLink(link, board->SlavePath());
  // Parity=0 and NumberStopBits=0 are codes, not counts: they come out as the N and the 1 of
  // "8N1".
  line.OpenBoardPort(TIniTable::FromText("CommPort=" + link +
                                    "\nBaudRate=19200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n"),
                nullptr);
  ASSERT_GE(line.Id(), 0) << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 19200 8N1");
  EXPECT_TRUE(line.CheckBoardLine());
  EXPECT_EQ(line.LostLineText(), "");

  // Starts as false, so a handler that is not called at all fails the check as well.
  bool descriptorOpenWhenTold = false;
  int told = 0;
  // F_GETFD fails with -1 on a closed descriptor and does nothing to the device, so it shows
  // whether the line still held its descriptor at the moment of the call. The handler captures
  // locals by reference and must not run after this test returns.
  line.SetLostHandler([&] {
    ++told;
    descriptorOpenWhenTold = ::fcntl(line.ReadyFd(), F_GETFD) != -1;
  });
  board->Close();  // the board's program ended: the line hangs up
  EXPECT_FALSE(line.CheckBoardLine());
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(descriptorOpenWhenTold) << "the shell is told before the descriptor goes";
  EXPECT_LT(line.Id(), 0);
  EXPECT_EQ(line.Status().State, TLineState::Lost);
  EXPECT_EQ(desktop.status.back(), "Connection lost: " + link + " (the line hung up), waiting for it to return");
  EXPECT_EQ(line.LostLineText(), "Connection lost: " + link + " (the line hung up)");
  // Asking again about a line that is already lost has to answer false without a second call of
  // the handler.
  EXPECT_FALSE(line.CheckBoardLine());
  EXPECT_EQ(told, 1) << "a lost line is lost once";

  // Nothing at the path yet (the old link points nowhere): the attempts stay silent.
  const size_t statusBefore = desktop.status.size();
  // The link is still there but leads to the closed board. A repeated attempt must add neither a
  // status nor a message box, or a shell that retries on a timer would flood its user.
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(line.ReopenBoardLine());
  EXPECT_LT(line.Id(), 0);
  EXPECT_EQ(desktop.status.size(), statusBefore);
  EXPECT_TRUE(desktop.messages.empty());

  board = std::make_unique<PtyBoard>();
  // The new pseudo-terminal may have any number. Only the link ties it to the configured port, so
  // it has to be made anew before the attempt.
  PointLink(link, board->SlavePath());
  ASSERT_TRUE(line.ReopenBoardLine()) << line.LostLineText();
  ASSERT_GE(line.Id(), 0);
  EXPECT_EQ(line.Status().State, TLineState::Open);
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 19200 8N1");
  // Read back from the line rather than from the status text, to show that the new device was
  // configured again. fNull must be on although the configuration has no key for it.
  TCommSettings settings;
  ASSERT_TRUE(line.CurrentSettings(settings));
  EXPECT_EQ(CommSettingsText(settings), "19200 8N1");
  EXPECT_TRUE(settings.fNull);
  // One byte through the pair shows that the line writes to the new board and not to a leftover of
  // the old one.
  ASSERT_EQ(line.Write("8"), 1);
  EXPECT_EQ(board->AwaitAndTake(), "8");
  EXPECT_TRUE(desktop.messages.empty());
}

// A change of flow control needs no open device: it goes into the request that the line keeps, and
// the next reopening applies that request in place of what the configuration said.
TEST_F(BoardLineTest, TheFlowControlSetWhileTheLineIsLostIsTheOneItReopensWith) {
  const std::string link = dir / "board";
  auto board = std::make_unique<PtyBoard>();
  PointLink(link, board->SlavePath());
  line.OpenBoardPort(TIniTable::FromText("CommPort=" + link + "\nBaudRate=19200\nBitsPerWord=8\nParity=0\n"
                                         "NumberStopBits=0\nFlowControl=xonxoff\n"),
                     nullptr);
  ASSERT_GE(line.Id(), 0) << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 19200 8N1 XON/XOFF");
  board->Close();
  ASSERT_FALSE(line.CheckBoardLine());
  // Returns 0, the result for success, although the line has no descriptor at this point.
  ASSERT_EQ(line.SetFlowControl(TFlowControl::RtsCts), 0);
  EXPECT_EQ(line.CurrentRequest().Settings.Flow, TFlowControl::RtsCts);

  board = std::make_unique<PtyBoard>();
  PointLink(link, board->SlavePath());
  ASSERT_TRUE(line.ReopenBoardLine()) << line.LostLineText();
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 19200 8N1 RTS/CTS");
  termios t{};
  // The settings of the pair are read from the board's end, so the check doesn't depend on what
  // the line says about itself.
  ASSERT_EQ(::tcgetattr(board->MasterFd(), &t), 0);
  // Both halves are needed: RTS/CTS must be on, and the XON/XOFF of the first opening must be gone
  // rather than left on beside it.
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

// When the device refuses, three things must stay as they were: the settings in force, the status
// text, and the request that a later reopening would use.
TEST_F(BoardLineTest, AFlowControlTheDeviceRefusesLeavesTheLineAsItWas) {
  test::ScriptedPort device(line);
  ASSERT_GE(line.Id(), 0);
  TCommSettings before;
  ASSERT_TRUE(line.CurrentSettings(before));
  const size_t said = desktop.status.size();
  // Makes the scripted device answer the next configuration with a refusal.
  device->configureResult = kCommSettingsRefused;
  std::string detail = "untouched";
  EXPECT_EQ(line.SetFlowControl(TFlowControl::XonXoff, &detail), kCommSettingsRefused);
  ASSERT_EQ(device->configured.size(), 1u);
  TCommSettings asked = before;
  asked.Flow = TFlowControl::XonXoff;
  // The expected request is the old settings with Flow alone replaced. Both sides are compared as
  // TLineSettings, so anything that TCommSettings holds beyond that takes no part.
  EXPECT_EQ(static_cast<const TLineSettings&>(device->configured[0]), static_cast<const TLineSettings&>(asked))
      << "only the flow control was asked to change";
  TCommSettings after;
  ASSERT_TRUE(line.CurrentSettings(after));
  EXPECT_EQ(after.Flow, before.Flow);
  EXPECT_EQ(desktop.status.size(), said) << "the line's status is not changed";
  // Had the refused value stayed in the request, the next reopening would ask the device for it
  // again.
  EXPECT_NE(line.CurrentRequest().Settings.Flow, TFlowControl::XonXoff);
}

// Closed and Lost are different states: only a line that had a port to wait for can be lost.
// Reporting a loss on a closed line changes nothing, and there is no path to reopen.
TEST_F(BoardLineTest, AClosedLineIsNeitherLostNorReopened) {
  // A directory is no serial device, and nothing makes it one: the line stays closed.
  line.OpenBoardPort(TIniTable::FromText("CommPort=" + dir.Path().string() + "\nBaudRate=9600\nBitsPerWord=8\n"), nullptr);
  EXPECT_LT(line.Id(), 0);
  EXPECT_EQ(line.Status().State, TLineState::Closed);
  line.LoseBoardLine("the line hung up");
  EXPECT_EQ(line.Status().State, TLineState::Closed);
  EXPECT_FALSE(line.ReopenBoardLine());
  EXPECT_EQ(line.LostLineText(), "");
}

// The pty number of a board that went away, given to a terminal window's shell next: the
// window's settings stay as they are and what its user types stays for the shell.
struct ReusedNumber {
  // Not null in what TakenByATerminal returns, but it may be not Ok when the number could not be
  // had.
  std::unique_ptr<test::SessionTerminal> terminal;
  // Taken after the typing; empty when the terminal could not be opened or typed into, so callers
  // check it before they compare.
  std::string settings;
};

// Opens a session's terminal on the given number and types eight bytes into it, seven characters
// and the newline. The settings are recorded last, so that a later difference comes from the line
// under test.
ReusedNumber TakenByATerminal(const std::string& slave) {
  ReusedNumber reused;
  reused.terminal = std::make_unique<test::SessionTerminal>(slave);
  if (reused.terminal->Ok() && reused.terminal->Type("hunter2\n")) reused.settings = reused.terminal->Settings();
  return reused;
}

// Needs a terminal that is Ok and was typed into. The 8 is the count of bytes from
// TakenByATerminal; a smaller number would mean that a reopening attempt had swallowed input meant
// for the shell.
void ExpectUntouched(const ReusedNumber& reused) {
  EXPECT_EQ(reused.terminal->Settings(), reused.settings) << "the terminal's settings are untouched";
  EXPECT_EQ(reused.terminal->Unread(), 8) << "what its user typed was not read";
}

// A port configured by its bare pseudo-terminal number is lost for good, because the system may
// hand that number to something else. Retrying is therefore off, and the status gives the reason
// in place of "waiting for it to return".
TEST_F(BoardLineTest, APseudoTerminalByItsNumberIsNotReopenedAndTheStatusSaysWhy) {
  auto board = std::make_unique<PtyBoard>();
  const std::string slave = board->SlavePath();
  ASSERT_FALSE(slave.empty());
  line.OpenBoardPort(TIniTable::FromText("CommPort=" + slave + "\nBaudRate=9600\nBitsPerWord=8\n"), nullptr);
  ASSERT_GE(line.Id(), 0) << desktop.status.back();
  // Destroying the board's end hangs the line up and frees its number for the terminal below.
  board.reset();
  EXPECT_FALSE(line.CheckBoardLine());
  EXPECT_EQ(line.Status().State, TLineState::Lost);
  EXPECT_FALSE(line.Status().Retrying);
  EXPECT_EQ(desktop.status.back(), "Connection lost: " + slave +
                                       " (the line hung up), not reopened: a pseudo-terminal that has gone never "
                                       "returns under its number");
  EXPECT_EQ(line.LostLineText(), "Connection lost: " + slave + " (the line hung up)");

  const ReusedNumber reused = TakenByATerminal(slave);
  // Numbers are shared by the whole machine, so another process may take this one first. The rest
  // of the test has no subject then and is skipped.
  if (!reused.terminal->Ok()) GTEST_SKIP() << slave << " was given to another test";
  ASSERT_FALSE(reused.settings.empty());
  const size_t statusBefore = desktop.status.size();
  // Even when asked directly, the line must not open the number, which now leads to the terminal.
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(line.ReopenBoardLine());
  EXPECT_LT(line.Id(), 0);
  EXPECT_EQ(desktop.status.size(), statusBefore);
  ExpectUntouched(reused);
}

// Goes through three states of one link: left behind by a dead board, made anew to a session's
// terminal, and made anew to a board. Only the last may be opened.
TEST_F(BoardLineTest, ALinkIsFollowedOnlyOnceItIsMadeAnewAndNeverToASessionsTerminal) {
  const std::string link = dir / "board";
  auto board = std::make_unique<PtyBoard>();
  const std::string slave = board->SlavePath();
  ASSERT_FALSE(slave.empty());
  PointLink(link, slave);
  line.OpenBoardPort(TIniTable::FromText("CommPort=" + link + "\nBaudRate=9600\nBitsPerWord=8\n"), nullptr);
  ASSERT_GE(line.Id(), 0) << desktop.status.back();
  board.reset();  // a board killed: its link is left behind, pointing at its number
  EXPECT_FALSE(line.CheckBoardLine());
  // Unlike a bare number, a link can be made to point at a new device, so the line keeps trying.
  EXPECT_TRUE(line.Status().Retrying);
  const std::string waiting = "Connection lost: " + link + " (the line hung up), waiting for it to return";
  EXPECT_EQ(desktop.status.back(), waiting);

  ReusedNumber reused = TakenByATerminal(slave);
  if (!reused.terminal->Ok()) GTEST_SKIP() << slave << " was given to another test";
  ASSERT_FALSE(reused.settings.empty());
  // Counted before the attempts; the refusal further down must add exactly one entry to this
  // number.
  const size_t statusBefore = desktop.status.size();
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(line.ReopenBoardLine());
  EXPECT_EQ(desktop.status.size(), statusBefore) << "the link left behind is not followed, silently";
  ExpectUntouched(reused);

  // Made anew, but to a session's terminal: refused, and said once.
  PointLink(link, reused.terminal->SlavePath());
  // The attempts now have something to report, but three of them give one new status: the same
  // refusal is not repeated.
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(line.ReopenBoardLine());
  EXPECT_LT(line.Id(), 0);
  ASSERT_EQ(desktop.status.size(), statusBefore + 1);
  EXPECT_EQ(desktop.status.back(), waiting + "; not opened: " + link + " is another session's terminal (" +
                                       reused.terminal->SlavePath() + ")");
  ExpectUntouched(reused);

  // Made anew to a board's pty (it may well have the same number again): followed.
  reused.terminal.reset();
  board = std::make_unique<PtyBoard>();
  PointLink(link, board->SlavePath());
  ASSERT_TRUE(line.ReopenBoardLine()) << line.LostLineText();
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 9600 8N1");
  ASSERT_EQ(line.Write("R"), 1);
  EXPECT_EQ(board->AwaitAndTake(), "R");
}

// A port configured by its device name but known by a by-id link is looked for through that link
// after a loss. The name alone is not enough, since a different adapter may hold it by then.
TEST_F(BoardLineTest, AnAdapterWithAByIdLinkComesBackOnlyThroughIt) {
  const std::string byId = dir / "by-id";
  fs::create_directory(byId);
  const std::string serial = byId + "/usb-FTDI_FT232R_A6008isP-if00-port0";
  auto adapter = std::make_unique<PtyBoard>();
  const std::string name = adapter->SlavePath();
  ASSERT_FALSE(name.empty());
  PointLink(serial, name);
  // The third argument is the directory searched for by-id links, here one of the test's own. The
  // link that leads to the opened device is remembered in ByIdLink.
  line.OpenBoardPort(TIniTable::FromText("CommPort=" + name + "\nBaudRate=9600\nBitsPerWord=8\n"), nullptr, byId);
  ASSERT_GE(line.Id(), 0) << desktop.status.back();
  EXPECT_EQ(line.Status().ByIdLink, serial);

  // Unplugged: the adapter and its by-id link go; another adapter is given the name.
  adapter.reset();
  // Both have to go, as on a real unplugging: a by-id link left in place would still lead to the
  // name that the other adapter takes.
  fs::remove(serial);
  EXPECT_FALSE(line.CheckBoardLine());
  EXPECT_TRUE(line.Status().Retrying);
  EXPECT_EQ(desktop.status.back(), "Connection lost: " + name + " (the line hung up), waiting for it to return");
  PtyBoard other = test::OpenPtyMasterAt(name);  // not Ok when another test was given it first
  termios otherBefore{};
  // Without the other adapter the comparison of settings is left out, but the refused attempts
  // below are still checked.
  if (other.Ok()) {
    ASSERT_EQ(::tcgetattr(other.MasterFd(), &otherBefore), 0);
  }
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(line.ReopenBoardLine());
  EXPECT_LT(line.Id(), 0);
  if (other.Ok()) {
    termios otherAfter{};
    ASSERT_EQ(::tcgetattr(other.MasterFd(), &otherAfter), 0);
    // Opening the port would configure it too, so a change in the local modes would betray that
    // the line had touched the wrong adapter.
    EXPECT_EQ(otherAfter.c_lflag, otherBefore.c_lflag) << "the adapter that took the name was not opened";
    other.Close();
  }

  // Plugged in again under another name: found by its serial number.
  PtyBoard back;
  ASSERT_FALSE(back.SlavePath().empty());
  PointLink(serial, back.SlavePath());
  ASSERT_TRUE(line.ReopenBoardLine()) << line.LostLineText();
  // The status keeps the configured name although the data now goes through another device, which
  // the byte below proves.
  EXPECT_EQ(desktop.status.back(), "Connected: " + name + " 9600 8N1");
  ASSERT_EQ(line.Write("R"), 1);
  EXPECT_EQ(back.AwaitAndTake(), "R");
}

TEST(FindByIdLink, FindsTheLinkThatLeadsToTheSameDevice) {
  test::ScratchDir dir;
  PtyBoard a, b;
  ASSERT_FALSE(a.SlavePath().empty());
  ASSERT_FALSE(b.SlavePath().empty());
  fs::create_symlink(a.SlavePath(), dir / "usb-FTDI_A-if00-port0");
  fs::create_symlink("/nonexistent/ttyUSB9", dir / "usb-gone-if00-port0");
  // Followed to the end from either side: a link to the device finds it too.
  fs::create_symlink(b.SlavePath(), dir / "alias");
  // Matches by the device reached, not by text: the directory also holds a dangling link and a
  // link to another device, and neither may be returned.
  EXPECT_EQ(FindByIdLink(a.SlavePath(), dir.Path().string()), (dir / "usb-FTDI_A-if00-port0").string());
  EXPECT_EQ(FindByIdLink(dir / "alias", dir.Path().string()), (dir / "alias").string());
  // A link with this very target is in the directory, but the target doesn't exist, so there is no
  // device to match and the result is empty.
  EXPECT_EQ(FindByIdLink("/nonexistent/ttyUSB9", dir.Path().string()), "");
  // A directory that does not exist gives an empty result too, not an exception.
  EXPECT_EQ(FindByIdLink(a.SlavePath(), dir / "no-such-dir"), "");
}

// A board whose line goes away at a given write: that write and every later one fail with a
// hang-up. The record outlives the device, which the lost line closes.
struct DyingLine {
  // The number of writes that succeed; 0 makes the very first one fail.
  int writesBeforeDeath = 0;
  // Counts the writes that failed as well as those that succeeded.
  int attempts = 0;
  // Includes the write that failed first, so a sender that stops at once leaves 1 here, not 0.
  int attemptsAfterDeath = 0;
  std::string written;
};

// Acts as a scripted board until its budget of writes is used up, then fails for good. It keeps
// its counts in the caller's DyingLine, which must outlive it, because a test reads them after the
// lost line has closed the device.
class DyingDevice : public ScriptedDevice {
 public:
  DyingDevice(DyingLine* line, TickClock& clock) : ScriptedDevice(clock), line_(line) {
    // The prompt is sent only in answer to a lone CR LF; this handler gives the other writes no
    // reply.
    onWrite = [](ScriptedDevice& device, const std::string& bytes) {
      if (bytes == "\r\n") device.Feed("\r\nMarlix> ");
    };
  }
  int Write(std::span<const uint8_t> bytes) override {
    // Compares first and counts afterwards: with writesBeforeDeath at 3, attempts of 0, 1 and 2
    // pass and the fourth write fails. The count goes on rising, so no later write succeeds again.
    if (line_->attempts++ >= line_->writesBeforeDeath) {
      ++line_->attemptsAfterDeath;
      dead_ = true;
      return -1;
    }
    line_->written.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ScriptedDevice::Write(bytes);
  }
  int Read(std::span<uint8_t> buf) override { return dead_ ? -1 : ScriptedDevice::Read(buf); }
  // A failed call says only -1; these flags let the line tell a hang-up from another error.
  uint16_t TakeErrors() override { return dead_ ? kCeIoError | kCeHangUp : ScriptedDevice::TakeErrors(); }

 private:
  DyingLine* line_;
  bool dead_ = false;
};


struct LossCase {
  const char* name;
  // Equals the zero-based index of the write that fails. 3 fails the H, and 10 lets six records
  // through. With 21 records a pass, 4 + 21 = 25 fails the second pass's command, 46 its last
  // record and 47 the G.
  int writesBeforeDeath;  // R, CR LF, R, H, then the records
};

// The wake-up, the pass command, a record of the first pass, the second pass's command, its
// last record, and the final G.
const LossCase kLossCases[] = {
    {"at the wake-up", 0}, {"at the pass command", 3}, {"mid-pass", 10},
    {"at the second pass", 4 + 21}, {"at the last record", 4 + 21 + 21}, {"at the start command", 4 + 21 + 22},
};

// Runs a complete download against a line that dies at each stage in turn. Wherever it happens,
// the result must be the same: no further write, one message box, one loss counted, and the line
// left waiting.
TEST(DownloadLosingTheLine, StopsAtTheFailedWriteAndSaysTheConnectionWasLost) {
  for (const LossCase& c : kLossCases) {
    SCOPED_TRACE(c.name);
    VirtualTickClock clock{0};
    RecordingDesktop desktop;
    TBoardLine line{clock};
    DyingLine dying;
    dying.writesBeforeDeath = c.writesBeforeDeath;
    ASSERT_GE(line.Attach(std::make_unique<DyingDevice>(&dying, clock)), 0);
    TCommSettings settings;
    line.CurrentSettings(settings);
    // A device attached directly has no port name or open status. These two calls supply what
    // opening a port would have noted, and the name turns up in the expected texts.
    line.NoteConfigured("COM3");
    line.NoteOpen(settings);
    const uint32_t lossesBefore = line.Status().Losses;

    const std::string text = test::ObjectRecords(20);
    // fmemopen reads straight from the string's buffer, so text has to stay alive and unchanged
    // until fclose. The const_cast is only for the signature, as mode "r" doesn't write.
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_EQ(line.DownloadObjectFile(nullptr, file), -1);
    // The download leaves the file open, also when it fails; closing it is up to the caller.
    std::fclose(file);

    EXPECT_EQ(dying.attemptsAfterDeath, 1) << "nothing is written after the write that failed";
    // A single box for the whole failure: the loss and the stopped download are told together.
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, "Connection lost: COM3 (the line hung up).\n\rThe download has stopped.");
    EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
    EXPECT_EQ(line.Status().State, TLineState::Lost);
    EXPECT_EQ(line.Status().Losses, lossesBefore + 1);
    EXPECT_LT(line.Id(), 0);
    ASSERT_FALSE(desktop.status.empty());
    EXPECT_EQ(desktop.status.back(), "Connection lost: COM3 (the line hung up), waiting for it to return");
  }
}

// The shell notices the hang-up between two records (its timer runs in the waits).
class LoseAfter : public DownloadProgress {
 public:
  // Keeps a reference to the line, which must outlive this object.
  LoseAfter(TBoardLine& line, int records) : line_(line), records_(records) {}
  void Begin(int) override {}
  void Pass(char) override {}
  // Called from within the download, so the line is lost under the sender's feet, with no write
  // having failed. The test for equality picks one exact record.
  void Sent(int sent) override {
    if (sent == records_) line_.LoseBoardLine("the line hung up");
  }
  bool Cancelled() override { return false; }
  void End() override { ++ended; }
  // Counts the calls of End, so that both a missing and a doubled one show.
  int ended = 0;

 private:
  TBoardLine& line_;
  int records_;
};

// Here the device stays healthy and the loss comes from outside, so the download must look at the
// line's state before each record instead of relying on a failed write.
TEST(DownloadLosingTheLine, ALossNoticedElsewhereEndsItBeforeTheNextRecord) {
  VirtualTickClock clock{0};
  RecordingDesktop desktop;
  TBoardLine line{clock};
  DyingLine dying;
  // 1048576 writes, far more than this download makes, so the device does not fail by itself.
  dying.writesBeforeDeath = 1 << 20;
  ASSERT_GE(line.Attach(std::make_unique<DyingDevice>(&dying, clock)), 0);
  TCommSettings settings;
  line.CurrentSettings(settings);
  line.NoteConfigured("tcp:lab:2000");
  line.NoteOpen(settings);

  const std::string text = test::ObjectRecords(20);
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  LoseAfter progress(line, 5);
  EXPECT_EQ(line.DownloadObjectFile(nullptr, file, &progress), -1);
  std::fclose(file);
  // Four writes for the opening and five records: the loss is reported after the fifth, and the
  // sixth is not attempted.
  EXPECT_EQ(dying.attempts, 4 + 5) << "R, CR LF, R, H and five records";
  // The progress display is ended once even though the download failed; otherwise it would be left
  // standing.
  EXPECT_EQ(progress.ended, 1);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Connection lost: tcp:lab:2000 (the line hung up).\n\rThe download has stopped.");
}

}  // namespace
}  // namespace marlix
