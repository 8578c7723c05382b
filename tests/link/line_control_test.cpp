// The line under the user's hand: disconnected so that another program can have the device,
// connected again with the settings in force, its modem outputs kept across opens, and its
// modem lines asked at a bounded rate on the tick clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board_line.h"
#include "comm.h"
#include "modem_device.h"
#include "modem_watch.h"
#include "pseudo_terminal.h"
#include "recording_desktop.h"
#include "scratch_dir.h"

namespace marlix {
namespace {

namespace fs = std::filesystem;
using test::ModemDevice;
using test::ModemRecord;
using test::RecordingDesktop;

// The removal may fail because there is no link yet, so its error is dropped. It has to come
// first, since create_symlink throws when the name is taken. It removes the link itself, not the
// device behind it.
void PointLink(const std::string& link, const std::string& target) {
  std::error_code ignored;
  fs::remove(link, ignored);
  fs::create_symlink(target, link);
}

// Only the port and the speed are set. The "8N1" in the expected status texts therefore comes from
// the defaults of TPortRequest.
TPortRequest RequestFor(const std::string& port, uint32_t baud = 19200) {
  TPortRequest request;
  request.CommPort = port;
  request.Settings.BaudRate = baud;
  return request;
}

class LineControlTest : public ::testing::Test {
 protected:
  /** What another program gets when it opens the path now, in a table of its own: an id
      (closed again at once) or the negative code. */
  static int16_t OpenElsewhere(const std::string& path) {
    // A separate device table knows nothing of the ids in line's own, so a refusal here has to
    // come from a lock on the device itself. A successful open is closed again, or the probe would
    // block the Reconnect that follows it.
    TCommDevices other;
    const int16_t id = other.OpenComm(path, 4096, 128);
    if (id >= 0) other.CloseComm(id);
    return id;
  }

  RecordingDesktop desktop;
  VirtualTickClock clock;
  TBoardLine line{clock};
  test::ScratchDir dir;
};

// Follows one port through open, disconnect and reconnect, probing it from outside at each stage:
// in use, free, in use again. The last write shows that the reopened line really carries bytes,
// not just that its status says so.
TEST_F(LineControlTest, DisconnectFreesTheDeviceForAnotherProgramAndConnectReopensItWithItsSettings) {
  test::PseudoTerminal board;
  ASSERT_TRUE(board.Ok());
  const std::string path = board.SlavePath();
  ASSERT_TRUE(line.OpenBoardPort(RequestFor(path), nullptr)) << line.StatusText();
  EXPECT_EQ(OpenElsewhere(path), kCommInUse) << "the open line keeps others out";

  ASSERT_TRUE(line.Disconnect());
  EXPECT_EQ(line.StatusText(), "Disconnected: " + path);
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.Status().State, TLineState::Closed);
  EXPECT_TRUE(line.Status().Disconnected);
  EXPECT_FALSE(line.Status().Retrying);
  EXPECT_EQ(line.Status().Port, path) << "the name stays for Connect";
  EXPECT_GE(OpenElsewhere(path), 0) << "the lock went with the descriptor";
  // Asking the device for what it no longer has is harmless.
  EXPECT_EQ(line.ModemMissing(), "not connected");
  // A closed line answers false here rather than failing in some harder way, so callers need not
  // check IsOpen first.
  EXPECT_FALSE(line.SendBreak());

  ASSERT_TRUE(line.Reconnect(nullptr)) << line.StatusText();
  EXPECT_EQ(line.StatusText(), "Connected: " + path + " 19200 8N1");
  EXPECT_FALSE(line.Status().Disconnected);
  TCommSettings now;
  // Read back after the reconnect, so that the speed is known to be in force on the new descriptor
  // and not merely remembered.
  ASSERT_TRUE(line.CurrentSettings(now));
  EXPECT_EQ(now.BaudRate, 19200u) << "as the device has it";
  EXPECT_EQ(OpenElsewhere(path), kCommInUse);
  EXPECT_TRUE(desktop.messages.empty());
  // The line carries bytes again.
  ASSERT_EQ(line.WriteWait("R"), 1);
  EXPECT_EQ(board.AwaitAndTake(), "R");
}

TEST_F(LineControlTest, ConnectUsesTheSettingsInForceNotARefusedRequest) {
  test::PseudoTerminal board;
  ASSERT_TRUE(board.Ok());
  TPortRequest request = RequestFor(board.SlavePath());
  // A request marked as refused still opens the port, with one message about the refusal. The
  // settings the line then runs with are saved in kept, and these are what Reconnect has to use.
  request.Refused = "BaudRate=-5 is negative";
  line.OpenBoardPort(request, nullptr);
  ASSERT_TRUE(line.IsOpen());
  ASSERT_EQ(desktop.messages.size(), 1u);
  TCommSettings kept;
  ASSERT_TRUE(line.CurrentSettings(kept));

  line.Disconnect();
  ASSERT_TRUE(line.Reconnect(nullptr)) << line.StatusText();
  EXPECT_EQ(line.StatusText(), "Connected: " + board.SlavePath() + " " + CommSettingsText(kept));
  // Still the one message from the first open. A second would mean that Reconnect had replayed the
  // refused request instead of the settings in force.
  EXPECT_EQ(desktop.messages.size(), 1u) << "nothing was refused this time";
}

// Both ways into the retrying state have to be left by a disconnect: a port that was never there,
// and one that opened and then went away. The path is a symbolic link, so a device can appear
// under the same name later.
TEST_F(LineControlTest, DisconnectStopsLookingForAMissingOrLostPort) {
  struct Case {
    const char* name;
    bool lost;  // open first, then lost; else missing from the start
  } const cases[] = {{"a port waited for", false}, {"a lost line", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = dir / (std::string("board-") + (c.lost ? "lost" : "missing"));
    auto first = std::make_unique<test::PseudoTerminal>();
    ASSERT_TRUE(first->Ok());
    if (c.lost) {
      PointLink(link, first->SlavePath());
      ASSERT_TRUE(line.OpenBoardPort(RequestFor(link), nullptr)) << line.StatusText();
      // Destroying the pseudo-terminal hangs up the open line, and CheckBoardLine is the call that
      // notices it and moves the line to Lost.
      first.reset();
      EXPECT_FALSE(line.CheckBoardLine());
    } else {
      line.OpenBoardPort(RequestFor(link), nullptr);
      EXPECT_TRUE(line.Status().Waiting);
    }
    ASSERT_EQ(line.Status().State, TLineState::Lost);
    ASSERT_TRUE(line.Status().Retrying);

    ASSERT_TRUE(line.Disconnect());
    EXPECT_EQ(line.StatusText(), "Disconnected: " + link);
    EXPECT_FALSE(line.Status().Retrying);
    EXPECT_EQ(line.LostLineText(), "");
    // The device comes; nothing takes it until the user connects.
    test::PseudoTerminal second;
    ASSERT_TRUE(second.Ok());
    // From here the name leads to a working device, so the two false results below are due to the
    // disconnect and not to a port that is still missing.
    PointLink(link, second.SlavePath());
    EXPECT_FALSE(line.ReopenBoardLine());
    EXPECT_FALSE(line.RetryBoardPort());
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.StatusText(), "Disconnected: " + link);

    ASSERT_TRUE(line.Reconnect(nullptr)) << line.StatusText();
    EXPECT_EQ(line.StatusText(), "Connected: " + link + " 19200 8N1");
    // Both cases share the fixture's line, so it is closed before the next one starts.
    line.CloseBoardPort();
  }
}

// With no port name there is nothing to disconnect from or to come back to. The call changes
// nothing: the text given to NotConfigured stays, and the Disconnected flag is not raised.
TEST_F(LineControlTest, DisconnectNeedsANamedPort) {
  line.NotConfigured("No MRLXDEV.INI here");
  EXPECT_FALSE(line.Disconnect());
  EXPECT_EQ(line.StatusText(), "No MRLXDEV.INI here");
  EXPECT_FALSE(line.Status().Disconnected);
}

TEST_F(LineControlTest, APseudoTerminalHasNoModemLinesToSetOrBreak) {
  test::PseudoTerminal board;
  ASSERT_TRUE(board.Ok());
  ASSERT_TRUE(line.OpenBoardPort(RequestFor(board.SlavePath()), nullptr));
  EXPECT_EQ(line.ModemMissing(), "a pseudo-terminal has no modem lines");
  // -1 stands for no answer, which keeps it apart from 0, the value of a device whose lines are
  // all low.
  EXPECT_EQ(line.ModemLines(), -1);
  EXPECT_FALSE(line.SetDtr(false));
  EXPECT_FALSE(line.SetRts(true));
  EXPECT_FALSE(line.SendBreak());
  EXPECT_EQ(line.BeginBreak(), TBreakBegun::Refused);
  EXPECT_FALSE(line.BreakOn());
}

// The devices that the name MODEM opens, on the clock and record of the test that runs.
ModemRecord* gRecord = nullptr;
// OpenModem has no parameter through which a test could hand over its clock and record, so it
// finds them in these two pointers. SetUp has to fill them before a registered name is opened.
TickClock* gClock = nullptr;
std::unique_ptr<CommDevice> OpenModem(int* error, std::string*) {
  if (error) *error = 0;
  return std::make_unique<ModemDevice>(*gClock, *gRecord);
}

class ModemLineTest : public LineControlTest {
 protected:
  // Both names lead to the same opener and the same record, so a test can change ports and still
  // see everything in one place.
  void SetUp() override {
    gRecord = &record;
    gClock = &clock;
    line.Devices().RegisterCommDevice("MODEM", OpenModem);
    line.Devices().RegisterCommDevice("OTHER", OpenModem);
  }
  void TearDown() override {
    // The close has to come first. The record belongs to the derived fixture and is destroyed
    // before line in the base, so the device must be let go while the record it was given still
    // exists.
    line.CloseBoardPort();
    gRecord = nullptr;
    gClock = nullptr;
  }
  ModemRecord record;
};

// A new open raises DTR and RTS again, so what the user lowered has to be set anew each time. The
// test covers a reconnect, a reopen after a loss and a change of port, where the old choice must
// not follow.
TEST_F(ModemLineTest, OutputsTheUserSetAreSetAgainAtEveryOpenOfTheSamePort) {
  ASSERT_TRUE(line.OpenBoardPort(RequestFor("MODEM"), nullptr)) << line.StatusText();
  EXPECT_EQ(line.ModemMissing(), "");
  EXPECT_EQ(line.ModemLines(), kModemDtr | kModemRts) << "a tty raises both at its open";
  EXPECT_TRUE(record.outputs.empty()) << "nothing is set that the user did not set";
  ASSERT_TRUE(line.SetDtr(false));
  EXPECT_EQ(line.ModemLines(), kModemRts);
  ASSERT_TRUE(line.SendBreak());
  EXPECT_EQ(record.breaks, std::vector<int>{TBoardLine::kBreakMs});

  using Outputs = std::vector<std::pair<uint8_t, uint8_t>>;
  line.Disconnect();
  ASSERT_TRUE(line.Reconnect(nullptr));
  EXPECT_EQ(record.opened, 2);
  // A pair is the mask of the lines to change and their new values. The first comes from SetDtr,
  // the second from the reconnect; RTS is not in the mask because the user has not set it.
  EXPECT_EQ(record.outputs, (Outputs{{kModemDtr, 0}, {kModemDtr, 0}}));
  EXPECT_EQ(line.ModemLines(), kModemRts);

  line.LoseBoardLine("the line hung up");
  ASSERT_TRUE(line.ReopenBoardLine());
  EXPECT_EQ(record.opened, 3);
  ASSERT_EQ(record.outputs.size(), 3u);
  EXPECT_EQ(line.ModemLines(), kModemRts) << "found again as the user left it";

  ASSERT_TRUE(line.SetRts(false));
  ASSERT_TRUE(line.SetDtr(true));
  line.Disconnect();
  ASSERT_TRUE(line.Reconnect(nullptr));
  // Now both lines have been set by the user, so one call carries both in its mask, with DTR
  // raised and RTS low.
  EXPECT_EQ(record.outputs.back(), std::make_pair(uint8_t{kModemDtr | kModemRts}, uint8_t{kModemDtr}));
  EXPECT_EQ(line.ModemLines(), kModemDtr);

  // Another port starts as its device opens.
  const size_t before = record.outputs.size();
  ASSERT_TRUE(line.OpenBoardPort(RequestFor("OTHER"), nullptr));
  EXPECT_EQ(record.outputs.size(), before);
  EXPECT_EQ(line.ModemLines(), kModemDtr | kModemRts);
}

TEST_F(ModemLineTest, ABreakBegunLastsUntilItsCallerEndsIt) {
  ASSERT_TRUE(line.OpenBoardPort(RequestFor("MODEM"), nullptr)) << line.StatusText();
  EXPECT_EQ(line.BeginBreak(), TBreakBegun::On);
  EXPECT_TRUE(line.BreakOn());
  EXPECT_EQ(line.BeginBreak(), TBreakBegun::On) << "one break at a time";
  // The second BeginBreak reports On without switching the device again, so a single EndBreak is
  // enough to end it.
  EXPECT_EQ(record.breakStates, std::vector<bool>{true});
  EXPECT_TRUE(line.EndBreak());
  EXPECT_FALSE(line.BreakOn());
  EXPECT_FALSE(line.EndBreak()) << "nothing left to end";
  EXPECT_EQ(record.breakStates, (std::vector<bool>{true, false}));
  EXPECT_TRUE(record.breaks.empty()) << "nothing waited out a break";
}

TEST_F(ModemLineTest, EveryWayOfLettingTheDeviceGoEndsABreakFirst) {
  // Each entry is a different way for the open device to be let go, the last being an open of
  // another port over it. A new way of closing the line belongs in this list.
  const std::vector<std::pair<std::string, std::function<void()>>> closes = {
      {"Disconnect", [&] { line.Disconnect(); }},
      {"CloseBoardPort", [&] { line.CloseBoardPort(); }},
      {"LoseBoardLine", [&] { line.LoseBoardLine("the line hung up"); }},
      {"AnotherPortOpened", [&] { ASSERT_TRUE(line.OpenBoardPort(RequestFor("OTHER"), nullptr)); }},
  };
  for (const auto& [name, close] : closes) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(line.OpenBoardPort(RequestFor("MODEM"), nullptr)) << line.StatusText();
    // Cleared after the open, so the record holds only this round: the break going on, and the
    // close taking it off.
    record.breakStates.clear();
    ASSERT_EQ(line.BeginBreak(), TBreakBegun::On);
    close();
    EXPECT_EQ(record.breakStates, (std::vector<bool>{true, false}));
    EXPECT_FALSE(line.BreakOn());
    EXPECT_FALSE(line.EndBreak()) << "the close ended it already";
  }
}

// The fallback when the device cannot hold a break: BeginBreak sends one of fixed length and
// returns Sent. Nothing is left on afterwards, so the caller has no break to end.
TEST_F(ModemLineTest, ADeviceThatLeavesNoBreakToItsCallerSendsAWholeOne) {
  record.setBreak = false;
  ASSERT_TRUE(line.OpenBoardPort(RequestFor("MODEM"), nullptr)) << line.StatusText();
  EXPECT_EQ(line.BeginBreak(), TBreakBegun::Sent);
  EXPECT_EQ(record.breaks, std::vector<int>{TBoardLine::kBreakMs});
  EXPECT_FALSE(line.BreakOn());
  EXPECT_FALSE(line.EndBreak());
}

TEST_F(ModemLineTest, TheWatchAsksEveryOtherTickWhileADeviceWithLinesIsOpen) {
  auto device = std::make_unique<ModemDevice>(clock, record, kModemCts | kModemDtr | kModemRts);
  device->InputsFrom(5, kModemCts | kModemDcd);
  device->InputsFrom(11, kModemRi);
  // Attach takes a ready-made device, which lets the test script its inputs first. The line owns
  // it from here on; the test goes on watching through record.
  line.Attach(std::move(device));
  TModemWatch watch(line);
  ASSERT_TRUE(watch.Wanted());

  std::vector<uint32_t> changedAt;
  // The poll comes before the advance, so tick 0 is asked too and the clock stands at 13 when the
  // loop ends. The change at tick 5 is seen at 6, and the one at 11 is seen at 12.
  for (uint32_t tick = 0; tick <= 12; ++tick) {
    if (watch.Poll()) changedAt.push_back(clock.Now());
    clock.Advance(1);
  }
  EXPECT_EQ(record.asked, (std::vector<uint32_t>{0, 2, 4, 6, 8, 10, 12})) << "at most every kPollTicks";
  // The first ask shows the lines; a change shows at the first ask after it.
  EXPECT_EQ(changedAt, (std::vector<uint32_t>{0, 6, 12}));
  EXPECT_EQ(watch.View().Lines, kModemRi | kModemDtr | kModemRts);
  EXPECT_EQ(watch.View().Missing, "");

  // A Refresh asks at once and starts the count anew.
  clock.Advance(1);
  // Asked at tick 14, which is the eighth ask. The poll at 15 is only one tick later and so asks
  // nothing.
  watch.Refresh();
  clock.Advance(1);
  watch.Poll();
  EXPECT_EQ(record.asked.size(), 8u);
  EXPECT_EQ(record.asked.back(), 14u);

  // Once the line is let go nothing is asked; the view says why.
  line.CloseBoardPort();
  EXPECT_FALSE(watch.Wanted());
  // The first poll after the close returns true because the view changes to its reason; later ones
  // return false, since nothing changes any more.
  EXPECT_TRUE(watch.Poll());
  for (int i = 0; i < 6; ++i) {
    clock.Advance(1);
    EXPECT_FALSE(watch.Poll());
  }
  EXPECT_EQ(record.asked.size(), 8u);
  EXPECT_EQ(watch.View(), (TModemView{-1, "not connected"}));
}

// A true from Poll means that the view changed, not that the device was asked: the first poll only
// fills in the reason, and Asks stays at 0.
TEST_F(LineControlTest, TheWatchNeverAsksADeviceWithoutLines) {
  test::PseudoTerminal board;
  ASSERT_TRUE(board.Ok());
  ASSERT_TRUE(line.OpenBoardPort(RequestFor(board.SlavePath()), nullptr));
  TModemWatch watch(line);
  EXPECT_FALSE(watch.Wanted());
  EXPECT_TRUE(watch.Poll());
  clock.Advance(5);
  EXPECT_FALSE(watch.Poll());
  EXPECT_EQ(watch.Asks(), 0u);
  EXPECT_EQ(watch.View(), (TModemView{-1, "a pseudo-terminal has no modem lines"}));
}

}  // namespace
}  // namespace marlix
