// The tty device on real pseudo-terminals: the test holds the master side and looks at what
// the slave, opened through OpenComm, carries.

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comm.h"
#include "comm_devices.h"
#include "deadline.h"
#include "line_settings.h"
#include "pseudo_terminal.h"
#include "read_until.h"
#include "session_terminal.h"
#include "tty_device.h"

namespace marlix {
namespace {

using test::ReadCommUntil;

using Pty = test::PseudoTerminal;

/** The slave's termios, as the master sees it. */
termios2 TermiosOf(const Pty& pty) {
  // Zeroed first, so that a failed ioctl hands back a defined record. The check is an EXPECT
  // because an ASSERT returns without a value and cannot stand in a function that has a result.
  termios2 t{};
  EXPECT_EQ(::ioctl(pty.MasterFd(), TCGETS2, &t), 0);
  return t;
}
// TCSETS2 acts at once, without draining or flushing what is queued. A failed ASSERT leaves just
// this helper, not the test that called it.
void SetTermios(const Pty& pty, const termios2& t) { ASSERT_EQ(::ioctl(pty.MasterFd(), TCSETS2, &t), 0); }

/** A pseudo-terminal whose slave is open through OpenComm. */
class PtyPort : public ::testing::Test {
 protected:
  TCommDevices devices;  // first, so that it closes what is left open last
  // A fatal failure here skips the test body, but TearDown still runs, possibly with nothing
  // opened.
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    std::string detail;
    id_ = devices.OpenComm(pty_.SlavePath(), 4096, 128, &detail);
    ASSERT_GE(id_, 0) << detail;
  }
  void TearDown() override {
    if (id_ >= 0) devices.CloseComm(id_);
  }

  // The record as the device layer reports it, to be held against what TermiosOf reads from the
  // tty itself. A failed query is noted and the record is returned all the same.
  TCommSettings State() const {
    TCommSettings s;
    EXPECT_EQ(devices.GetCommState(id_, s), 0);
    return s;
  }

  Pty pty_;
  // Negative means there is nothing for TearDown to close. A test that closes the line itself has
  // to reset this or store a new id, or the line would be closed twice.
  int16_t id_ = -1;
};

TEST(TtyOpen, KeepsTheRateAndFramingItFindsAndReportsThem) {
  TCommDevices devices;
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  termios2 t = TermiosOf(pty);
  // CSIZE is a field of several bits, so it is cleared before CS8 goes in. BOTHER in place of a
  // Bxxx code makes the kernel take the rate from c_ispeed and c_ospeed.
  t.c_cflag = (t.c_cflag & ~(CBAUD | CSIZE | CSTOPB)) | BOTHER | CS8 | CSTOPB;
  t.c_ispeed = t.c_ospeed = 19200;
  // Cooked processing is switched on deliberately: the checks at the end can then tell an open
  // that made the tty raw from one that found it raw.
  t.c_lflag |= ICANON | ECHO;
  t.c_oflag |= OPOST;
  SetTermios(pty, t);

  std::string detail;
  // The settings were made through the master before this open, so the rate and the stop bits
  // reported below can only have been found on the tty, not applied as defaults.
  const int16_t id = devices.OpenComm(pty.SlavePath(), 4096, 128, &detail);
  ASSERT_GE(id, 0) << detail;
  TCommSettings s;
  ASSERT_EQ(devices.GetCommState(id, s), 0);
  EXPECT_EQ(s.Id, id);
  EXPECT_EQ(s.BaudRate, 19200u);
  EXPECT_EQ(s.ByteSize, 8);
  EXPECT_EQ(s.Parity, 0);
  // A code and not a count: 0 is one stop bit, 1 is one and a half, 2 is two. CSTOPB with 8 data
  // bits is therefore 2.
  EXPECT_EQ(s.StopBits, 2);

  const termios2 after = TermiosOf(pty);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(after.c_oflag & OPOST, 0u);
  EXPECT_EQ(after.c_ospeed, 19200u);
  devices.CloseComm(id);
}

// One step of the table below. A result of 0 is an accepted record. kCommBadBaudRate and
// kCommBadByteSize stand for values out of range, while kCommSettingsRefused also covers records
// that are valid in themselves, such as 7 data bits, but that a pseudo-terminal does not carry.
struct PtyCase {
  const char* name;
  TCommSettings settings;
  int result;  // what SetCommState returns on a pseudo-terminal
};

// A pointer to the helper, so each call spells out all four arguments: rate, data bits, parity
// code (0 none, 1 odd, 2 even, 3 mark, 4 space) and stop-bit code.
constexpr auto Settings = test::LineSettings;

// In order: every refusal comes after an accepted record other than the pty's default, so
// that "keeps its old settings" is seen to bring back exactly that one.
const PtyCase kPtyCases[] = {
    {"115200 8N1", Settings(115200, 8, 0, 0), 0},
    {"921600 8N2", Settings(921600, 8, 0, 2), 0},
    {"7 data bits", Settings(9600, 7, 0, 0), kCommSettingsRefused},
    {"even parity", Settings(9600, 8, 2, 0), kCommSettingsRefused},
    {"12345 8N1", Settings(12345, 8, 0, 0), 0},
    {"odd parity", Settings(9600, 8, 1, 0), kCommSettingsRefused},
    {"mark parity", Settings(9600, 8, 3, 0), kCommSettingsRefused},
    {"space parity", Settings(9600, 8, 4, 0), kCommSettingsRefused},
    {"5 bits, one and a half", Settings(300, 5, 0, 1), kCommSettingsRefused},
    {"rate 0", Settings(0, 8, 0, 0), kCommBadBaudRate},
    {"9 data bits", Settings(9600, 9, 0, 0), kCommBadByteSize},
    {"9600 8N1", Settings(9600, 8, 0, 0), 0},
};

// The whole table runs on one open line, so each case starts from what the previous one left. The
// order of the rows is part of the test.
TEST_F(PtyPort, CarriesEightBitsWithoutParityAtAnyRateAndRefusesTheRest) {
  for (const PtyCase& c : kPtyCases) {
    SCOPED_TRACE(c.name);
    // Both views are saved, the tty's flags and the device layer's record, because a refusal has
    // to leave both as they were.
    const termios2 before = TermiosOf(pty_);
    const TCommSettings stateBefore = State();
    TCommSettings s = c.settings;
    // SetCommState takes no separate id: the record itself says which line it is for.
    s.Id = id_;
    s.fNull = true;

    std::string detail;
    ASSERT_EQ(devices.SetCommState(s, &detail), c.result) << detail;
    const termios2 t = TermiosOf(pty_);
    if (c.result == 0) {
      EXPECT_EQ(t.c_ospeed, c.settings.BaudRate);
      EXPECT_EQ(t.c_ispeed, c.settings.BaudRate);
      EXPECT_EQ(t.c_cflag & CSIZE, static_cast<uint32_t>(CS8));
      EXPECT_EQ(t.c_cflag & PARENB, 0u);
      // CSTOPB is compared with code 2 alone, since one and a half stop bits is not among the
      // accepted rows.
      EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.settings.StopBits == 2);
      // CREAD switches the receiver on. CLOCAL makes the tty ignore the carrier line, so a board
      // that does not drive it cannot hang the line up.
      EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<uint32_t>(CREAD | CLOCAL));
      EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
      EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
      EXPECT_EQ(t.c_oflag & OPOST, 0u);
      EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP), 0u);
      EXPECT_EQ(State().BaudRate, c.settings.BaudRate);
    } else {
      EXPECT_FALSE(detail.empty());
      // Linux does not fail the ioctl for 7 data bits or parity on a pseudo-terminal but keeps CS8
      // without PARENB, so the tty may already have been changed when the refusal is decided. For
      // "even parity" the state to find here is 921600 with CSTOPB, left by the second row.
      EXPECT_EQ(t.c_cflag, before.c_cflag);
      EXPECT_EQ(t.c_ospeed, before.c_ospeed);
      EXPECT_EQ(t.c_ispeed, before.c_ispeed);
      const TCommSettings stateAfter = State();
      EXPECT_EQ(stateAfter.BaudRate, stateBefore.BaudRate);
      EXPECT_EQ(stateAfter.ByteSize, stateBefore.ByteSize);
      EXPECT_EQ(stateAfter.Parity, stateBefore.Parity);
      EXPECT_EQ(stateAfter.StopBits, stateBefore.StopBits);
    }
  }
}

TEST_F(PtyPort, RefusalNamesWhatTheDeviceDidNotCarry) {
  TCommSettings s = Settings(9600, 8, 2, 0);
  s.Id = id_;
  std::string detail;
  ASSERT_EQ(devices.SetCommState(s, &detail), kCommSettingsRefused);
  EXPECT_NE(detail.find("even parity"), std::string::npos) << detail;
  // The assignment replaces the whole record, the Id included, which is why the Id is set again.
  s = Settings(9600, 7, 0, 0);
  s.Id = id_;
  ASSERT_EQ(devices.SetCommState(s, &detail), kCommSettingsRefused);
  EXPECT_NE(detail.find("7 data bits"), std::string::npos) << detail;
}

TEST_F(PtyPort, FlowControlIsSetOnTheTtyAndEachChoiceClearsTheOthers) {
  // Start and stop characters other than XON and XOFF, as another program may leave them.
  termios2 odd = TermiosOf(pty_);
  odd.c_cc[VSTART] = 0x01;
  odd.c_cc[VSTOP] = 0x02;
  // IXANY lets any character restart stopped output. No choice below includes it, so the first
  // SetCommState has to clear it.
  odd.c_iflag |= IXANY;
  SetTermios(pty_, odd);
  // Successive choices differ, so a flag left over shows up: XonXoff to RtsCts must drop IXON and
  // IXOFF, and RtsCts to None must drop CRTSCTS.
  const TFlowControl order[] = {TFlowControl::XonXoff, TFlowControl::RtsCts, TFlowControl::None,
                                TFlowControl::XonXoff, TFlowControl::None};
  for (const TFlowControl flow : order) {
    SCOPED_TRACE(FlowControlName(flow));
    TCommSettings s = Settings(19200, 8, 0, 0);
    s.Id = id_;
    s.Flow = flow;
    std::string detail;
    ASSERT_EQ(devices.SetCommState(s, &detail), 0) << detail;
    const termios2 t = TermiosOf(pty_);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, flow == TFlowControl::RtsCts);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY),
              flow == TFlowControl::XonXoff ? static_cast<tcflag_t>(IXON | IXOFF) : 0u);
    // XON is 0x11 and XOFF is 0x13. They are expected after every choice, even where IXON is off,
    // so the 0x01 and 0x02 set above must be gone from the first round on.
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    EXPECT_EQ(t.c_ospeed, 19200u) << "the rest of the settings as asked";
    EXPECT_EQ(State().Flow, flow);
  }
}

// Works on the device directly, without TCommDevices in between, so that the answers come from the
// device and not from a record kept above it.
TEST(TtyDevice, CurrentReadsTheFlowControlTheTtyHasNow) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  int error = 0;
  std::string detail;
  const std::unique_ptr<CommDevice> tty = OpenTtyDevice(pty.SlavePath(), &error, &detail);
  ASSERT_NE(tty, nullptr) << detail;
  EXPECT_EQ(tty->Current().Flow, TFlowControl::None) << "opened raw";
  TCommSettings s = Settings(9600, 8, 0, 0);
  s.Flow = TFlowControl::XonXoff;
  ASSERT_EQ(tty->Configure(s, &detail), 0) << detail;
  EXPECT_EQ(tty->Current().Flow, TFlowControl::XonXoff);
  // Another holder of the line changes it: what the device answers is what the tty has.
  termios2 t = TermiosOf(pty);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  t.c_cflag |= CRTSCTS;
  SetTermios(pty, t);
  EXPECT_EQ(tty->Current().Flow, TFlowControl::RtsCts);
  // With neither CRTSCTS nor IXON and IXOFF left, the answer has to fall back to None, although
  // Configure was last asked for XonXoff.
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  SetTermios(pty, t);
  EXPECT_EQ(tty->Current().Flow, TFlowControl::None);
}

TEST_F(PtyPort, BytesPassUnchangedBothWays) {
  // Control characters that a cooked tty would act on: CR/LF translation, ^C, XON, XOFF,
  // DEL, and a byte with the top bit set.
  const std::string toBoard = "a\nb\r\x03\x11\x13\x7f\xff";
  ASSERT_EQ(devices.WriteComm(id_, toBoard), static_cast<int>(toBoard.size()));
  // With output processing on, the \n could arrive as \r\n and push every later byte one place on.
  EXPECT_EQ(pty_.Receive(toBoard.size()), toBoard);

  const std::string fromBoard = "\r\n\x03\x11\x13\x7f\xfe";
  ASSERT_TRUE(pty_.Send(fromBoard));
  // With ICANON, ICRNL or ISIG still in force, the \r would turn into \n, and \x03 and \x7f would
  // be acted on instead of delivered.
  const auto got = ReadCommUntil(devices, id_, fromBoard.size());
  EXPECT_EQ(got.bytes, fromBoard);
  // Nothing was echoed back to the board.
  pollfd p{pty_.MasterFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
}

// Dropping NULs is the job of the read side and not of the tty, so the same six bytes are sent
// twice and just fNull differs.
TEST_F(PtyPort, NulBytesAreDroppedOnlyWhenAsked) {
  // The length is given because a string built from the bare literal would end at its first NUL.
  const std::string sent("A\0B\0\0C", 6);
  for (const bool dropNul : {false, true}) {
    SCOPED_TRACE(dropNul ? "fNull set" : "fNull clear");
    // Starting from the current state changes fNull and nothing else about the line.
    TCommSettings s = State();
    s.fNull = dropNul;
    ASSERT_EQ(devices.SetCommState(s), 0);
    ASSERT_TRUE(pty_.Send(sent));
    // Six bytes sent give three when the NULs are dropped: A, B and C.
    const std::string expected = dropNul ? std::string("ABC") : sent;
    EXPECT_EQ(ReadCommUntil(devices, id_, expected.size()).bytes, expected);
    std::array<uint8_t, 16> rest{};
    // Nothing may be left over: a NUL still queued would turn up here, or in the next round.
    EXPECT_EQ(devices.ReadComm(id_, rest), 0);
  }
}

TEST_F(PtyPort, ReadWithNothingWaitingReturnsZeroAndNoError) {
  std::array<uint8_t, 64> buf{};
  EXPECT_EQ(devices.ReadComm(id_, buf), 0);
  // A read into no space is answered like a read with nothing waiting: 0, with no error bit
  // raised.
  EXPECT_EQ(devices.ReadComm(id_, std::span<uint8_t>()), 0);
  EXPECT_EQ(devices.GetCommError(id_, nullptr), 0);
}

TEST_F(PtyPort, AWaitingWriteLargerThanTheBufferDeliversEveryByteToASlowReader) {
  std::string data(256 * 1024, '\0');
  // The i / 251 term keeps one block of 256 from looking like the next: i = 0 gives 0, but i = 256
  // gives (1792 + 1) & 0xff = 1. A lost or repeated block therefore shows in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);

  std::string received;
  // The reader takes at most 512 bytes and then rests 300 microseconds, so 256 KiB needs at least
  // 512 rounds, over 150 ms, and the writer has to wait for room again and again.
  std::thread reader([&] {
    char buf[512];
    while (received.size() < data.size()) {
      pollfd p{pty_.MasterFd(), POLLIN, 0};
      // Giving up on a silent line lets the join below return. The missing bytes are then caught
      // by the size check.
      if (::poll(&p, 1, test::kEventDeadlineMs) <= 0) return;
      const ssize_t n = ::read(pty_.MasterFd(), buf, sizeof buf);
      if (n <= 0) return;
      received.append(buf, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  const int written = devices.WriteCommWait(id_, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  // The reader thread owns received until it is joined. Looking at the string any earlier would be
  // a data race.
  reader.join();
  EXPECT_EQ(written, static_cast<int>(data.size()));
  EXPECT_EQ(devices.GetCommError(id_, nullptr), 0);
  ASSERT_EQ(received.size(), data.size());
  // A plain boolean, so that a mismatch does not print two strings of 256 KiB.
  EXPECT_TRUE(received == data);
}

TEST_F(PtyPort, HangUpIsReportedByReadAndWrite) {
  pty_.Close();
  std::array<uint8_t, 16> buf{};
  // -1 is what tells a dead line from a quiet one, which reads as 0.
  EXPECT_EQ(devices.ReadComm(id_, buf), -1);
  TCommStatus status;
  EXPECT_TRUE(devices.GetCommError(id_, &status) & kCeHangUp);
  // The same call that returned the bits filled in the record, and it also cleared them, so the
  // next query gives 0.
  EXPECT_TRUE(status.Errors & kCeHangUp);
  EXPECT_EQ(devices.GetCommError(id_, nullptr), 0) << "the error state is cleared once read";

  EXPECT_EQ(devices.WriteComm(id_, "R"), -1);
  // Stored once and tested twice: a second call would find the bits already cleared.
  const int errors = devices.GetCommError(id_, nullptr);
  EXPECT_TRUE(errors & kCeIoError);
  EXPECT_TRUE(errors & kCeHangUp);
}

TEST_F(PtyPort, PollSaysHungUpOnceTheOtherEndClosed) {
  EXPECT_FALSE(devices.CommHungUp(id_)) << "an idle open line is no hang-up";
  pty_.Close();
  EXPECT_TRUE(devices.CommHungUp(id_));
  // An id that belongs to no open line does not count as hung up.
  EXPECT_FALSE(devices.CommHungUp(kCommBadId));
}

// Whether another program can open the line while we hold it: a shell that opens it read-write,
// run as an unprivileged user when we are root (root passes the tty's exclusive mode).
bool OthersCanOpen(const std::string& path) {
  const std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // The inner script receives the path as $0 and quotes it there, but the outer shell sees it
  // bare, so the path must be free of blanks and shell characters, as a /dev/pts name is.
  const std::string command = as + "sh -c 'exec 3<>\"$0\"' " + path + " 2>/dev/null";
  // True only if the shell could open the path. A setpriv that cannot be run gives false as well,
  // with its message discarded.
  return std::system(command.c_str()) == 0;
}

TEST_F(PtyPort, OnAPseudoTerminalTheLockAloneKeepsOurProgramsOut) {
  // The slave is the test's: open to all, so that only an exclusive mode could refuse. A
  // pseudo-terminal would keep that mode after a holder that was killed, so it is not set.
  ASSERT_EQ(::chmod(pty_.SlavePath().c_str(), 0666), 0);
  // The shell knows nothing of our lock and gets in, while OpenComm, which looks for it, is turned
  // away.
  EXPECT_TRUE(OthersCanOpen(pty_.SlavePath()));
  EXPECT_EQ(devices.OpenComm(pty_.SlavePath(), 4096, 128), kCommInUse) << "the advisory lock still holds";
}

TEST_F(PtyPort, AKilledHolderLocksNobodyOut) {
  ASSERT_EQ(devices.CloseComm(id_), 0);
  // Reset before the next ASSERT, which could end the test with TearDown still to come.
  id_ = -1;
  ASSERT_EQ(::chmod(pty_.SlavePath().c_str(), 0666), 0);
  // The pipe orders the two processes: the parent goes on when the child has tried its open and
  // written the outcome.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  // The child must never return into the test framework, or the remaining tests would run twice.
  // It leaves through _exit or is killed while it pauses.
  if (holder == 0) {
    // The program's open, in a process that is then killed (a marlix-load interrupted).
    const char opened = devices.OpenComm(pty_.SlavePath(), 4096, 128) >= 0 ? '1' : '0';
    if (::write(ready[1], &opened, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char opened = '0';
  // The parent has closed its own write end, so a child that died before writing gives end of
  // file, a result of 0, instead of a read that never returns.
  EXPECT_EQ(::read(ready[0], &opened, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(opened, '1');
  EXPECT_EQ(devices.OpenComm(pty_.SlavePath(), 4096, 128), kCommInUse) << "held by the child";
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  // waitpid returned after the child was gone, and its descriptors, with any lock held through
  // them, went with it.
  EXPECT_TRUE(OthersCanOpen(pty_.SlavePath())) << "an unprivileged user opens it after the holder's death";
  std::string detail;
  id_ = devices.OpenComm(pty_.SlavePath(), 4096, 128, &detail);
  EXPECT_GE(id_, 0) << detail;
}

// Linux gives pseudo-terminal slaves the majors 136 to 143 with 256 minors each, so pts/300 is
// major 137, minor 44 (256 + 44). The rows on 135 and 144 check both edges of that range.
TEST(ExclusiveModeClearsOnClose, OnlyWhereItEndsWithItsHolder) {
  TCommDevices devices;
  struct Case {
    const char* name;
    unsigned major, minor;
    bool exclusive;
  };
  const Case cases[] = {
      {"ttyS0", 4, 64, true},         {"ttyUSB0", 188, 0, true},     {"ttyACM0", 166, 0, true},
      {"pts/0", 136, 0, false},       {"pts/300", 137, 44, false},   {"last pty major", 143, 255, false},
      {"below the ptys", 135, 0, true}, {"above the ptys", 144, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExclusiveModeClearsOnClose(makedev(c.major, c.minor)), c.exclusive);
    EXPECT_EQ(IsPtySlaveDevice(makedev(c.major, c.minor)), !c.exclusive);
  }
}

TEST(TtyOpen, ASessionsTerminalIsNeitherOpenedNorTouched) {
  TCommDevices devices;
  test::SessionTerminal terminal;
  ASSERT_TRUE(terminal.Ok());
  const std::string before = terminal.Settings();
  ASSERT_FALSE(before.empty());
  // Eight bytes with the newline, the number expected as unread at the end. An open that read or
  // flushed the input would lower it.
  ASSERT_TRUE(terminal.Type("hunter2\n"));
  struct stat st {};
  ASSERT_EQ(::stat(terminal.SlavePath().c_str(), &st), 0);
  EXPECT_TRUE(IsSessionTerminal(st.st_rdev));

  const std::string link = ::testing::TempDir() + "marlix_session_link";
  ::unlink(link.c_str());
  // A link left by an earlier run would make symlink fail, hence the unlink before it.
  ASSERT_EQ(::symlink(terminal.SlavePath().c_str(), link.c_str()), 0);
  // Through the link, the message names the path as given and adds the terminal it leads to. The
  // direct path needs no addition.
  const std::pair<std::string, std::string> cases[] = {
      {terminal.SlavePath(), terminal.SlavePath() + " is another session's terminal"},
      {link, link + " is another session's terminal (" + terminal.SlavePath() + ")"},
  };
  for (const auto& [path, detail] : cases) {
    SCOPED_TRACE(path);
    std::string told;
    EXPECT_EQ(devices.OpenComm(path, 4096, 128, &told), kCommControllingTerminal);
    EXPECT_EQ(told, detail);
  }
  EXPECT_EQ(CommErrorText(kCommControllingTerminal), "not opened");
  EXPECT_EQ(terminal.Settings(), before) << "its settings are untouched";
  EXPECT_EQ(terminal.Unread(), 8) << "what its user typed is still there for its shell";
  ::unlink(link.c_str());
}

// The session's terminal above has a slave path too, so being a pseudo-terminal cannot be what
// makes IsSessionTerminal say yes.
TEST(TtyOpen, ABoardsPseudoTerminalIsNoSessionsTerminal) {
  TCommDevices devices;
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  struct stat st {};
  ASSERT_EQ(::stat(pty.SlavePath().c_str(), &st), 0);
  EXPECT_FALSE(IsSessionTerminal(st.st_rdev));
}

TEST(TtyWrite, ADescriptorThatTakesNothingTakesNoneAndHasNoRoom) {
  TCommDevices devices;
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  // Opened without OpenComm, to test the write helpers on a bare descriptor. O_NONBLOCK makes a
  // full queue return at once, and O_NOCTTY keeps the line from becoming the test's controlling
  // terminal.
  UniqueFd slave(::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(slave.Valid());
  // Nobody reads the master, so the slave's queue fills and stays full.
  const std::vector<uint8_t> data(1024 * 1024, 'x');
  int err = 0;
  // The kernel moves what was written on to the master's side a little later, which makes
  // room again a few times before the line is full for good.
  long total = 0;
  for (int i = 0; i < 1000; ++i) {
    const int n = WriteSomeBytes(slave.Get(), data, false, &err);
    ASSERT_GE(n, 0);
    total += n;
    // A write that takes nothing does not prove the line full for good. The loop ends when 50 ms
    // of waiting bring no room either.
    if (n == 0 && WaitForRoom(slave.Get(), 50, &err) == 0) break;
  }
  EXPECT_GT(total, 0);
  EXPECT_LT(total, static_cast<long>(data.size()));
  EXPECT_EQ(WriteSomeBytes(slave.Get(), data, false, &err), 0);
  EXPECT_EQ(WaitForRoom(slave.Get(), 50, &err), 0);
  pty.Close();
  // Whether the kernel calls it room or a failure, a hung-up line is nothing to wait for.
  EXPECT_NE(WaitForRoom(slave.Get(), 5000, &err), 0);
  EXPECT_EQ(WriteSomeBytes(slave.Get(), data, false, &err), -1);
  EXPECT_EQ(err, EIO);
}

TEST_F(PtyPort, SecondOpenOfTheSameLineIsRefusedUntilTheFirstCloses) {
  EXPECT_EQ(devices.OpenComm(pty_.SlavePath(), 4096, 128), kCommInUse);
  EXPECT_EQ(CommErrorText(kCommInUse), "in use by another program");
  ASSERT_EQ(devices.CloseComm(id_), 0);
  std::string detail;
  // If this open were refused, id_ would turn negative and TearDown would leave it alone.
  id_ = devices.OpenComm(pty_.SlavePath(), 4096, 128, &detail);
  EXPECT_GE(id_, 0) << detail;
}

struct OpenFailure {
  // Borrowed, not owned: two rows point into the strings file and fifo, which must outlive the
  // table and stay unchanged.
  const char* path;
  int16_t code;
  const char* detail;
};

TEST(TtyOpen, PathsThatAreNoSerialLineGiveAClearReason) {
  TCommDevices devices;
  const std::string file = ::testing::TempDir() + "marlix_not_a_tty";
  const std::string fifo = ::testing::TempDir() + "marlix_fifo";
  { UniqueFd f(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)); }
  ::unlink(fifo.c_str());
  // mkfifo fails on a name that exists, so a FIFO left by an earlier run is removed first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/null is a device, so it shares its code with a missing path and just the detail tells
  // them apart. A regular file, a FIFO and a directory have a code of their own.
  const OpenFailure cases[] = {
      {"/dev/marlix-no-such-port", kCommCannotOpen, "No such file"},
      {"/nonexistent-dir/ttyUSB0", kCommCannotOpen, "No such file"},
      {"/dev/null", kCommCannotOpen, "not a serial device"},
      {file.c_str(), kCommNotDevice, "is a regular file"},
      {fifo.c_str(), kCommNotDevice, "is a FIFO"},
      {"/", kCommNotDevice, "/ is a directory"},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.path);
    std::string detail;
    EXPECT_EQ(devices.OpenComm(c.path, 4096, 128, &detail), c.code);
    EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
    // The reason also has to name the path, so that it can be understood on its own.
    EXPECT_NE(detail.find(c.path), std::string::npos);
  }
  EXPECT_EQ(CommErrorText(kCommCannotOpen), "not found");
  EXPECT_EQ(CommErrorText(kCommNotDevice), "not a serial device");
  ::unlink(file.c_str());
  ::unlink(fifo.c_str());
}

TEST(TtyOpen, PermissionDeniedIsItsOwnCode) {
  TCommDevices devices;
  if (::geteuid() == 0) GTEST_SKIP() << "root opens every file";
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  // Mode 0 shuts out the owner too, so the test can be refused on its own pseudo-terminal.
  ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
  EXPECT_EQ(devices.OpenComm(pty.SlavePath(), 4096, 128), kCommNoPermission);
  EXPECT_EQ(CommErrorText(kCommNoPermission), "permission denied");
}

// COM1 to COM9 lose one on the way, as ttyS counts from 0: COM9 is /dev/ttyS8. COM0, two digits,
// lower case and a bare COM come back unchanged.
TEST(CommDevicePath, ComNamesBecomeTheirTtys) {
  TCommDevices devices;
  const std::pair<const char*, const char*> cases[] = {
      {"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"},       {"COM9", "/dev/ttyS8"},
      {"COM0", "COM0"},       {"COM10", "COM10"},           {"com1", "com1"},
      {"COM", "COM"},         {"/dev/ttyUSB0", "/dev/ttyUSB0"},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(CommDevicePath(name), path) << name;
}

// Modem lines: a pseudo-terminal has none, and says so instead of pretending; the translation
// of the kernel's bits is checked on its own, since no UART is to be had here.

TEST_F(PtyPort, HasNoModemLinesAndSaysWhy) {
  EXPECT_EQ(devices.CommModemMissing(id_), "a pseudo-terminal has no modem lines");
  EXPECT_EQ(devices.GetCommModem(id_), -1);
  EXPECT_EQ(devices.SetCommModem(id_, kModemDtr | kModemRts, 0), -1);
  EXPECT_EQ(devices.SendCommBreak(id_, 250), -1);
  EXPECT_EQ(devices.SetCommBreak(id_, true), -1);
  EXPECT_EQ(devices.SetCommBreak(id_, false), -1);
  EXPECT_EQ(devices.SetCommBreak(-1, true), kCommBadId);
  // Refusing them leaves the line as it was.
  ASSERT_TRUE(pty_.Send("ok"));
  EXPECT_EQ(ReadCommUntil(devices, id_, 2).bytes, "ok");
}

// 0x3F in the last row is the union of the six line bits above it. TIOCM_LE, TIOCM_ST and TIOCM_SR
// have no counterpart and must vanish.
TEST(TtyModemLines, KernelBitsAreTranslatedBothWays) {
  struct Case {
    const char* name;
    int kernel;
    int lines;
  } const cases[] = {
      {"none", 0, 0},
      {"cts", TIOCM_CTS, kModemCts},
      {"dsr", TIOCM_DSR, kModemDsr},
      {"dcd", TIOCM_CAR, kModemDcd},
      {"ri", TIOCM_RNG, kModemRi},
      {"dtr", TIOCM_DTR, kModemDtr},
      {"rts", TIOCM_RTS, kModemRts},
      {"all, with bits that are no line of ours", TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG | TIOCM_DTR | TIOCM_RTS |
                                                      TIOCM_LE | TIOCM_ST | TIOCM_SR,
       0x3F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ModemBitsFromKernel(c.kernel), c.lines);
  }
  // Only the outputs can be set: the inputs asked for are left out.
  EXPECT_EQ(ModemOutputsToKernel(kModemDtr), TIOCM_DTR);
  EXPECT_EQ(ModemOutputsToKernel(kModemRts | kModemCts | kModemRi), TIOCM_RTS);
  EXPECT_EQ(ModemOutputsToKernel(0x3F), TIOCM_DTR | TIOCM_RTS);
}

// The first argument is the errno of the attempt to read the lines, with 0 for success and so no
// reason to give. The second says whether the device is a pseudo-terminal. An errno other than the
// expected ones is passed on as its system text.
TEST(TtyModemLines, TheReasonForMissingLinesNamesTheDevice) {
  EXPECT_EQ(ModemMissingFor(0, false), "");
  EXPECT_EQ(ModemMissingFor(0, true), "");
  EXPECT_EQ(ModemMissingFor(ENOTTY, true), "a pseudo-terminal has no modem lines");
  EXPECT_EQ(ModemMissingFor(EINVAL, true), "a pseudo-terminal has no modem lines");
  EXPECT_EQ(ModemMissingFor(ENOTTY, false), "the device has no modem lines");
  EXPECT_EQ(ModemMissingFor(EIO, false), std::string("the modem lines cannot be read: ") + std::strerror(EIO));
}

}  // namespace
}  // namespace marlix
