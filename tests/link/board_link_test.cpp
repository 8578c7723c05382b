/*
 * Checks the board link from the tick wait up to a configured port. The handshake tests run on a
 * virtual clock and a scripted device, so each write can be compared with its exact tick. The
 * set-up tests open pseudo-terminals, plain files and a loopback socket through the same call the
 * program uses, with the configuration given as text or as an ini file. In both, a
 * RecordingDesktop collects the message boxes and status texts, which together with the line's Id
 * and state are what the tests compare.
 */
#include "board_link.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "board_line.h"
#include "comm.h"
#include "deadline.h"
#include "ini_table.h"
#include "loopback_listener.h"
#include "named_case.h"
#include "pseudo_terminal.h"
#include "recording_desktop.h"
#include "scratch_dir.h"
#include "scripted_device.h"
#include "session_terminal.h"

namespace marlix {
namespace {

using test::RecordingDesktop;
using test::ScriptedDevice;
using test::ScriptedPort;
using test::TimedWrite;

// A wait of n and the number of ticks it should move the clock.
struct WaitCase {
  int16_t n;
  uint32_t ticksLater;
};

// The tick in progress is not counted, so a wait of n moves the clock by n + 1: from 1000, n = 0
// ends at 1001 and n = 5 at 1006. A negative n, down to the smallest int16_t, returns without
// waiting.
TEST(WaitTicks, EndsAtTheNextPlusNthBoundary) {
  for (const WaitCase c : {WaitCase{0, 1}, WaitCase{1, 2}, WaitCase{2, 3}, WaitCase{3, 4}, WaitCase{5, 6},
                           WaitCase{-1, 0}, WaitCase{-32768, 0}}) {
    VirtualTickClock clock(1000);
    WaitTicksOn(clock, c.n);
    EXPECT_EQ(clock.Now(), 1000 + c.ticksLater) << "n = " << c.n;
  }
}

// The wait of 3 takes four steps: from 0xFFFFFFFE to 0xFFFFFFFF, 0, 1 and 2. A plain "now is less
// than end" comparison would fail here, because the end is numerically smaller than the start.
TEST(WaitTicks, CountsAcrossTheWrapOfTheTickCounter) {
  VirtualTickClock clock(0xFFFFFFFEu);
  WaitTicksOn(clock, 3);
  EXPECT_EQ(clock.Now(), 2u);
}

// Supplies a line with a scripted device attached and the clock at 100. Without AnswerR the board
// stays silent. Port is declared after line because it attaches itself to it.
class Handshake : public ::testing::Test {
 protected:
  // The monitor answers "R" with its prompt one tick later.
  void AnswerR() {
    // The answer is stamped one tick ahead, so it can't be read in the same tick as the R. Only a
    // write of exactly "R" is answered; the P and the digit get no reply.
    port->onWrite = [this](ScriptedDevice& device, const std::string& written) {
      if (written == "R") device.Feed("R\r\nMarlix> ", clock.Now() + 1);
    };
  }

  VirtualTickClock clock{100};
  RecordingDesktop desktop;
  TBoardLine line{clock};
  ScriptedPort port{line};
};

// The gaps of 6 and 4 ticks are those of waits with n = 5 and n = 3, as each wait takes one tick
// more than its n. The board's answer at 101 does not bring the P forward.
TEST_F(Handshake, SendsRThenPThenTheDigitOnTheirTicks) {
  AnswerR();
  EXPECT_EQ(line.SelectBoardProgram(nullptr, '1'), 0);
  const std::vector<TimedWrite> expected{{100, "R"}, {106, "P"}, {110, "1"}};
  EXPECT_EQ(port->writes, expected);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(Handshake, ReportsSilenceAndSendsNothingMore) {
  // Only its address matters: it shows that the owner passed in reaches the message box unchanged.
  const int ownerTag = 0;
  EXPECT_EQ(line.SelectBoardProgram(&ownerTag, '8'), -1);
  // The P and the digit must not follow an unanswered R.
  EXPECT_EQ(port->Written(), "R");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].owner, &ownerTag);
  EXPECT_EQ(desktop.messages[0].text, "Marlix not responding.\n\rCheck serial connection.");
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
}

// No reply to the R is scripted here. The bytes already waiting are enough, so the handshake asks
// whether anything came, not whether it was the prompt.
TEST_F(Handshake, BytesWaitingBeforeTheRCountAsTheAnswer) {
  port->Feed("stale text");
  EXPECT_EQ(line.SelectBoardProgram(nullptr, '2'), 0);
  EXPECT_EQ(port->Written(), "RP2");
}

// The handshake does not empty the line completely: of the 9000 bytes it takes 8000 and leaves
// 1000 to be read.
TEST_F(Handshake, AnAnswerLongerThanOneReadIsLeftForTheNextReaders) {
  port->Feed(std::string(9000, 'x'));
  EXPECT_EQ(line.SelectBoardProgram(nullptr, '3'), 0);
  // Two drains of 4000 bytes each; the rest waits for whoever reads next.
  EXPECT_EQ(line.Read().Count, 1000);
}

// Uses a second line with no device. The fixture's own port is there only to show that nothing
// went astray to it.
TEST_F(Handshake, WithNoPortOpenSaysNotResponding) {
  TBoardLine unopened{clock};
  EXPECT_EQ(unopened.SelectBoardProgram(nullptr, '8'), -1);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_TRUE(port->writes.empty()) << "another line's device was written";
}

// 110 is the tick at which the digit is written, so the handshake returns in that same tick and
// doesn't hold up its caller.
TEST_F(Handshake, TheDrainAfterTheDigitDoesNotWait) {
  AnswerR();
  line.SelectBoardProgram(nullptr, '1');
  EXPECT_EQ(clock.Now(), 110u);
}

// The error state is fetched only when a read brings nothing: the empty drain makes one read and
// one error query, the drain with "abc" another read but no query. A line without a device reaches
// neither, so reads stays at 2.
TEST(DrainComm, ClearsTheErrorStateWhenNothingCame) {
  VirtualTickClock clock;
  TBoardLine line{clock};
  ScriptedPort port(line);
  EXPECT_EQ(line.DrainComm().Count, 0);
  EXPECT_EQ(port->reads, 1);
  EXPECT_EQ(port->errorReads, 1);
  port->Feed("abc");
  const TLineRead read = line.DrainComm();
  EXPECT_EQ(port->errorReads, 1);
  ASSERT_EQ(read.Count, 3);
  EXPECT_EQ(read.Bytes[0], 'a');
  TBoardLine unopened{clock};
  EXPECT_EQ(unopened.DrainComm().Count, 0);
  EXPECT_EQ(port->reads, 2);
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is no
// digit. Text without a number gives 0, which can't be told from a real 0, and a value too large
// stops at LONG_MAX.
TEST(ConfigNumber, ReadsTheLeadingDecimalNumber) {
  struct Case {
    const char* text;
    long value;
  };
  for (const Case c : {Case{"9600", 9600}, Case{"  115200", 115200}, Case{"+7", 7}, Case{"-3", -3},
                       Case{"12abc", 12}, Case{"BadValue", 0}, Case{"", 0}, Case{"921600", 921600},
                       Case{"99999999999999999999999", LONG_MAX}}) {
    EXPECT_EQ(ConfigNumber(c.text), c.value) << c.text;
  }
}

// A pseudo-terminal stands in for the serial adapter: opening and configuring run the real
// tty path.
class PortSetUp : public ::testing::Test {
 protected:
  VirtualTickClock clock;
  TBoardLine line{clock};
  void SetUp() override { ASSERT_TRUE(master.Ok()); }
  // The port is closed here, while desktop and master still exist: both are declared after line
  // and so are destroyed before it.
  void TearDown() override { line.CloseBoardPort(); }
  RecordingDesktop desktop;
  test::PseudoTerminal master;
  // Initialised from master, so it has to be declared after it. It keeps the first path even when
  // a test replaces master.
  const std::string slave = master.SlavePath();
};

TEST_F(PortSetUp, OpensAndConfiguresTheNamedDevice) {
  const TIniTable table = TIniTable::FromText("CommPort=" + slave +
                                              "\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  line.OpenBoardPort(table, nullptr);
  ASSERT_GE(line.Id(), 0);
  EXPECT_TRUE(desktop.messages.empty());
  TCommSettings settings;
  ASSERT_TRUE(line.CurrentSettings(settings));
  // Cut to 16 bits, 115200 would come out as 49664.
  EXPECT_EQ(settings.BaudRate, 115200u);  // the whole number, not its low 16 bits
  EXPECT_EQ(settings.ByteSize, 8);
  EXPECT_TRUE(settings.fNull);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Connected: " + slave + " 115200 8N1");
}

// Without the key the rate counts as 0, which is refused. A refused configuration is not a failed
// opening: the user gets a message box, yet the line is open and says so.
TEST_F(PortSetUp, MissingBaudRateIsRefusedAndReported) {
  const TIniTable table = TIniTable::FromText("CommPort=" + slave + "\nBitsPerWord=8\n");
  const int ownerTag = 0;
  line.OpenBoardPort(table, &ownerTag);
  EXPECT_GE(line.Id(), 0);  // the port stays open with the settings it had
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].owner, &ownerTag);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  EXPECT_EQ(desktop.messages[0].caption, "Comm Error");
  EXPECT_EQ(desktop.messages[0].style, kMbIconStop);
  ASSERT_FALSE(desktop.status.empty());
  // rfind with position 0 only tests the beginning, so the settings that follow are left open
  // here.
  EXPECT_EQ(desktop.status.back().rfind("Connected: " + slave + " ", 0), 0u) << desktop.status.back();
}

// After a refused configuration the line must be as good as any other: watched for a hang-up, and
// reopened with the settings it really had instead of the ones refused.
TEST_F(PortSetUp, APortThatKeptItsSettingsIsWatchedAndFoundAgainWithThem) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/marlix-kept-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  const std::string link = dir + "/board";
  ASSERT_EQ(::symlink(slave.c_str(), link.c_str()), 0);
  line.OpenBoardPort(TIniTable::FromText("CommPort=" + link + "\nBaudRate=9600\nBitsPerWord=8\nParity=2\n"), nullptr);
  ASSERT_GE(line.Id(), 0);
  // Parity=2 asks for even parity. The refusal applies to the configuration as a whole: the 9600
  // is not taken over either, and the port remains at 38400.
  EXPECT_EQ(desktop.status.back(),
            "Connected: " + link + " 38400 8N1, the settings it had (refused: the device does not carry even parity)");
  EXPECT_EQ(line.Status().State, TLineState::Open);
  TCommSettings kept;
  ASSERT_TRUE(line.CurrentSettings(kept));
  EXPECT_TRUE(kept.fNull) << "received NUL bytes are dropped as on any open line";
  EXPECT_TRUE(line.CheckBoardLine());

  master.Close();  // the board goes away
  EXPECT_FALSE(line.CheckBoardLine());
  EXPECT_EQ(desktop.status.back(), "Connection lost: " + link + " (the line hung up), waiting for it to return");

  // From here on slave still names the first pseudo-terminal, so the new link must use
  // master.SlavePath().
  master = test::PseudoTerminal();
  ASSERT_TRUE(master.Ok());
  ::unlink(link.c_str());
  ASSERT_EQ(::symlink(master.SlavePath().c_str(), link.c_str()), 0);
  ASSERT_TRUE(line.ReopenBoardLine()) << line.LostLineText();
  // No word of a refusal this time: the reopening asked for 38400 8N1, not for the even parity of
  // the configuration.
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 38400 8N1");
  ::unlink(link.c_str());
  ::rmdir(dir.c_str());
}

// What the status line says at start for each kind of port and configuration; "@" stands for
// the port's path.
enum class PortKind { kPty, kMissing, kDirectory, kFifo, kRegularFile, kSessionTerminal };

// One kind of port with one configuration. The name comes from NamedCase and labels the test.
struct StatusCase : test::NamedCase {
  PortKind port;
  const char* settings;  // the configuration after CommPort
  bool open;             // the port is open afterwards
  const char* status;
};

// Three outcomes are covered: opened and configured, opened with the settings it had, and not
// opened. The largest rate that can be written is 4294967295, the top of 32 bits, so 4294967296 is
// the first one too large. Of the ports not opened, only the missing one is waited for; an object
// of the wrong kind is refused.
const StatusCase kStatusCases[] = {
    {"Configured", PortKind::kPty, "BaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n", true,
     "Connected: @ 115200 8N1"},
    {"MissingBaudRate", PortKind::kPty, "BitsPerWord=8\n", true,
     "Connected: @ 38400 8N1, the settings it had (refused: a baud rate of 0 cannot be set)"},
    {"NegativeBaudRate", PortKind::kPty, "BaudRate=-9600\nBitsPerWord=8\n", true,
     "Connected: @ 38400 8N1, the settings it had (refused: BaudRate=-9600 is negative)"},
    {"BaudRateBeyond32Bits", PortKind::kPty, "BaudRate=4294967296\nBitsPerWord=8\n", true,
     "Connected: @ 38400 8N1, the settings it had (refused: BaudRate=4294967296 is too large (at most 4294967295))"},
    {"OverlongBaudRate", PortKind::kPty, "BaudRate=99999999999999999999999\nBitsPerWord=8\n", true,
     "Connected: @ 38400 8N1, the settings it had (refused: BaudRate=99999999999999999999999 is too large (at "
     "most 4294967295))"},
    {"ParityThePtyDoesNotCarry", PortKind::kPty, "BaudRate=9600\nBitsPerWord=8\nParity=2\n", true,
     "Connected: @ 38400 8N1, the settings it had (refused: the device does not carry even parity)"},
    {"NineDataBits", PortKind::kPty, "BaudRate=9600\nBitsPerWord=9\n", true,
     "Connected: @ 38400 8N1, the settings it had (refused: 9 data bits cannot be set (5 to 8 can))"},
    {"MissingDevice", PortKind::kMissing, "BaudRate=9600\nBitsPerWord=8\n", false,
     "Waiting for @ (not found)"},
    {"Directory", PortKind::kDirectory, "BaudRate=9600\nBitsPerWord=8\n", false,
     "Not connected: @ (not a serial device: @ is a directory)"},
    {"Fifo", PortKind::kFifo, "BaudRate=9600\nBitsPerWord=8\n", false,
     "Not connected: @ (not a serial device: @ is a FIFO)"},
    {"RegularFile", PortKind::kRegularFile, "BaudRate=9600\nBitsPerWord=8\n", false,
     "Not connected: @ (not a serial device: @ is a regular file)"},
    {"SessionTerminal", PortKind::kSessionTerminal, "BaudRate=9600\nBitsPerWord=8\n", false,
     "Not connected: @ (not opened: @ is another session's terminal)"},
};

// Replaces each "@", as some texts name the path twice. The search starts again from the beginning
// after each replacement, so path itself must not contain an "@", or the loop would not end.
std::string WithPath(std::string text, const std::string& path) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
  return text;
}

class StartStatus : public ::testing::TestWithParam<StatusCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/marlix-status-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  // The port is closed before its directory goes. A failed removal is ignored, since it says
  // nothing about the line.
  void TearDown() override {
    line.CloseBoardPort();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
  // Starts without a pseudo-terminal, as only one kind of port needs it. As a member it keeps the
  // board's end open for the whole test; closing it would hang the line up.
  test::PseudoTerminal master_{test::PseudoTerminal::Unopened{}};
  VirtualTickClock clock;
  TBoardLine line{clock};
};

// Builds the port that the case asks for, opens it, and works out the expected state and number of
// message boxes from the case itself.
TEST_P(StartStatus, SaysWhatThePortIsAndWhatItKept) {
  const StatusCase& c = GetParam();
  RecordingDesktop desktop;
  std::unique_ptr<test::SessionTerminal> terminal;
  std::string path;
  switch (c.port) {
    case PortKind::kPty:
      master_ = test::PseudoTerminal();
      ASSERT_TRUE(master_.Ok());
      path = master_.SlavePath();
      break;
    case PortKind::kMissing:
      path = dir_ + "/ttyUSB0";
      break;
    case PortKind::kDirectory:
      path = dir_;
      break;
    case PortKind::kFifo:
      path = dir_ + "/fifo";
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case PortKind::kRegularFile:
      path = dir_ + "/file";
      std::ofstream(path) << "not a tty\n";
      break;
    case PortKind::kSessionTerminal:
      // Held outside the switch, so that the terminal is still there when its settings are
      // compared at the end.
      terminal = std::make_unique<test::SessionTerminal>();
      ASSERT_TRUE(terminal->Ok());
      path = terminal->SlavePath();
      break;
  }
  // Taken before the opening, so that a change made by the attempt shows up. It stays empty for
  // the other kinds of port.
  const std::string before = terminal ? terminal->Settings() : std::string();

  line.OpenBoardPort(TIniTable::FromText("CommPort=" + path + "\n" + c.settings), nullptr);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), WithPath(c.status, path));
  EXPECT_EQ(line.Id() >= 0, c.open);
  const bool waiting = std::string(c.status).starts_with("Waiting for");
  // A port that is missing at the start counts as Lost, as if it had been open before, which is
  // what lets it be found later. The other unopened ports are Closed.
  EXPECT_EQ(line.Status().State, c.open ? TLineState::Open : waiting ? TLineState::Lost : TLineState::Closed);
  EXPECT_EQ(line.Status().Waiting, waiting);
  const bool configured = c.open && std::string(c.status).find("refused") == std::string::npos;
  // Being open is not enough for silence: "MissingBaudRate" leaves the port open and still gives
  // one box, while "Configured" gives none.
  EXPECT_EQ(desktop.messages.size(), configured ? 0u : 1u);
  if (terminal) {
    EXPECT_EQ(terminal->Settings(), before) << "the terminal's settings are untouched";
  }
}

INSTANTIATE_TEST_SUITE_P(PortSetUp, StartStatus, ::testing::ValuesIn(kStatusCases),
                         test::CaseName());

// The message box carries only the general text; the reason, "not found", is in the status.
TEST(PortSetUpFailure, MissingDeviceIsReportedWithTheReason) {
  VirtualTickClock clock;
  TBoardLine line{clock};
  RecordingDesktop desktop;
  line.OpenBoardPort(TIniTable::FromText("CommPort=/dev/marlix-no-such-port\nBaudRate=9600\n"), nullptr);
  EXPECT_LT(line.Id(), 0);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Waiting for /dev/marlix-no-such-port (not found)");
  line.CloseBoardPort();
}

// Without a CommPort the line must report the missing key itself and not go on with the table's
// fallback text as if it were a port's name.
TEST(PortSetUpFailure, NoConfigurationSaysCommPortIsMissing) {
  VirtualTickClock clock;
  TBoardLine line{clock};
  RecordingDesktop desktop;
  line.OpenBoardPort(TIniTable::FromText(""), nullptr);
  EXPECT_LT(line.Id(), 0);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].caption, "Comm Error");
  ASSERT_EQ(desktop.status.size(), 1u);
  EXPECT_EQ(desktop.status[0], "Not connected: CommPort is missing");
  EXPECT_EQ(line.Status().Port, "") << "no port is called BadValue";
  line.CloseBoardPort();
}

// Where a file called BadValue stands in the working directory, it is still not opened as the port.
TEST(PortSetUpFailure, AFileWithoutCommPortIsNamedAndNothingIsOpened) {
  VirtualTickClock clock;
  TBoardLine line{clock};
  const test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string ini = (dir / "MRLXDEV.INI").string();
  std::ofstream(ini) << "BaudRate=9600\nBitsPerWord=8\n";
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the scratch directory goes and other tests run.
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  test::PseudoTerminal decoy;
  ASSERT_TRUE(decoy.Ok());
  // The link leads to a real pseudo-terminal, so a line that took BadValue for a relative path
  // would succeed in opening it, and the negative Id below would fail to appear.
  std::filesystem::create_symlink(decoy.SlavePath(), dir / "BadValue");
  RecordingDesktop desktop;
  line.OpenBoardPort(TIniTable(ini), nullptr);
  std::filesystem::current_path(old);
  EXPECT_LT(line.Id(), 0) << "the pseudo-terminal behind BadValue was opened";
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  ASSERT_FALSE(desktop.status.empty());
  // With a table read from a file the status names that file, which the case with configuration
  // from text cannot do.
  EXPECT_EQ(desktop.status.back(), "Not connected: CommPort is missing from " + ini);
  line.CloseBoardPort();
}

/** Runs until the line has brought count bytes, or the deadline passed without them. */
std::string ReadLine(TBoardLine& line, size_t count) {
  std::string got;
  const test::Deadline deadline;
  // Both conditions are needed: the bytes may come in several pieces, and a line that stays silent
  // must not hang the test.
  while (got.size() < count && !deadline.Passed()) {
    pollfd p{line.ReadyFd(), POLLIN, 0};
    // The wait is limited to the time left. A timeout or an interrupted poll goes back to the
    // loop's test, which decides whether to go on.
    if (::poll(&p, 1, deadline.LeftMs()) <= 0) continue;
    const TLineRead read = line.Read();
    if (read.Count > 0) got.append(reinterpret_cast<const char*>(read.Bytes.data()), read.Bytes.size());
  }
  // Shorter than count after a timeout, and possibly longer if the last read brought more, so
  // callers compare the whole text.
  return got;
}

// A USB adapter's by-id link, as udev names it, is 60 to 90 characters long; the whole path
// here is longer still, and longer than any other key's line.
TEST(PortNames, ReachTheBoardThroughANinetyCharacterByIdLink) {
  VirtualTickClock clock;
  TBoardLine line{clock};
  const test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  test::PseudoTerminal board;
  ASSERT_TRUE(board.Ok());
  std::string name = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  // Pads the name in the middle, keeping its usual beginning and end: 8 characters, 46 of filler
  // and the remaining 36 make 90.
  name = name.substr(0, 8) + std::string(90 - name.size(), 'x') + name.substr(8);
  ASSERT_EQ(name.size(), 90u);
  const std::string link = (dir / name).string();
  std::filesystem::create_symlink(board.SlavePath(), link);
  const std::string ini = (dir / "MRLXDEV.INI").string();
  // The remark after the path checks that the semicolon, the text behind it and the blank before
  // it do not become part of the port's name.
  std::ofstream(ini) << "CommPort=" << link << " ; the lab's adapter\nBaudRate=9600\nBitsPerWord=8\nParity=0\n"
                     << "NumberStopBits=0\n";

  RecordingDesktop desktop;
  line.OpenBoardPort(TIniTable(ini), nullptr);
  ASSERT_GE(line.Id(), 0) << (desktop.status.empty() ? "" : desktop.status.back());
  EXPECT_TRUE(desktop.messages.empty());
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Connected: " + link + " 9600 8N1");
  EXPECT_EQ(line.Status().Port, link);
  // One exchange in each direction shows that the long link was followed to this board and not
  // merely shown in the status.
  line.Write("R");
  EXPECT_EQ(board.Receive(1), "R");
  ASSERT_TRUE(board.Send("Marlix> "));
  EXPECT_EQ(ReadLine(line, 8), "Marlix> ");
  line.CloseBoardPort();
}

// A value that the table had to shorten is reported behind the connection, not in place of it: 70
// characters of App3FILE become 59, while the port itself opens normally.
TEST(PortNames, TellWhatTheTableCutBehindTheLine) {
  VirtualTickClock clock;
  TBoardLine line{clock};
  test::PseudoTerminal board;
  ASSERT_TRUE(board.Ok());
  RecordingDesktop desktop;
  line.OpenBoardPort(TIniTable::FromText("CommPort=" + board.SlavePath() +
                                    "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\nApp3FILE=" +
                                    std::string(70, 'f') + "\n"),
                nullptr);
  ASSERT_GE(line.Id(), 0);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Connected: " + board.SlavePath() + " 9600 8N1, App3FILE cut to 59 characters");
  line.CloseBoardPort();
}

// The brackets keep the colons inside the address apart from the one before the port number.
TEST(PortNames, ReachAnIpv6BoardServerWrittenInBrackets) {
  VirtualTickClock clock;
  TBoardLine line{clock};
  test::Listener server(true);
  if (!server.Ok()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  const test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string port = "tcp:[::1]:" + server.Port();
  const std::string ini = (dir / "MRLXDEV.INI").string();
  // The keys stand under a section heading here, which must not keep CommPort from being found.
  std::ofstream(ini) << "[Lab]\nCommPort=" << port << " ; ser2net on this machine\nBaudRate=9600\nBitsPerWord=8\n";
  RecordingDesktop desktop;
  line.OpenBoardPort(TIniTable(ini), nullptr);
  ASSERT_GE(line.Id(), 0) << (desktop.status.empty() ? "" : desktop.status.back());
  // Accepting after the opening works in a single thread, because the system completes a
  // connection to a listening socket before the server accepts it.
  const UniqueFd peer = server.Accept();
  ASSERT_TRUE(peer.Valid());
  EXPECT_EQ(desktop.status.back(), "Connected: " + port + " 9600 8N1");
  line.Write("R");
  // Read at the server's end of the socket, which shows that the line's writes go over the network
  // connection as they would to a serial device.
  EXPECT_EQ(test::ReceiveAll(peer.Get(), 1), "R");
  line.CloseBoardPort();
}

}  // namespace
}  // namespace marlix
