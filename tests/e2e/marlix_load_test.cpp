// The marlix-load program against the emulated board: the real marlix-board process on a pty,
// the built-in emulator (--port SIM), a port that is gone, a board that never answers, and
// files that a download cannot use. The board's loader checks every record of both passes and
// says so after "G".

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "board_process.h"
#include "child_run.h"
#include "deadline.h"
#include "env_var.h"
#include "loopback_listener.h"
#include "named_case.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"
#include "slave_rate.h"
#include "spawn_argv.h"

extern char** environ;

namespace marlix {
namespace {

using test::BoardProcess;
using test::ChildRun;
using test::ExitCode;
using test::RunChild;

// Three records: 2 words at word 0008, 3 words at word 0010, the end record.
const std::string kSmallObject =
    ":0400100012345678D8\n"
    ":06002000AABBCCDDEEFFDF\n"
    ":00000001FF\n";
const std::string kSmallReport = "Loaded 5 words at 0008-0012, checksums OK\n";
const std::string kBlinkReport = "Loaded 160 words at 0000-00D7, checksums OK\n";

/** A directory of its own for each test, with a configuration and the small object file. The
    configuration names a port that does not exist, so that only --port can make a run work. */
class LoadE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/marlix-load-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ini_ = Write("MRLXDEV.INI",
                 "[Port]\nCommPort=" + dir_ + "/no-such-port\nBaudRate=9600\nBitsPerWord=8\nParity=0\n"
                 "NumberStopBits=0\n");
    small_ = Write("small.obj", kSmallObject);
    // One record more than a pass sends, and a FIFO that no one writes to.
    std::string many;
    for (int i = 0; i < 1001; ++i) many += ":0000000000\n";
    Write("many.obj", many + ":00000001FF\n");
    files_.push_back(dir_ + "/pipe.obj");
    ASSERT_EQ(mkfifo(files_.back().c_str(), 0644), 0);
  }
  void TearDown() override {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
    files_.push_back(path);
    return path;
  }

  ChildRun Load(const std::string& port, const std::string& object) const {
    return RunChild(MARLIX_LOAD_EXE, {"--ini", ini_, "--port", port, "--baud", "9600", object});
  }

  std::string dir_, ini_, small_;
  std::vector<std::string> files_;
};

/** The report line the board printed after "G", as marlix-load shows it. */
std::string ReportLine(const std::string& out) {
  const size_t at = out.find("Loaded ");
  const size_t failed = out.find("Load failed");
  const size_t start = at != std::string::npos ? at : failed;
  if (start == std::string::npos) return {};
  const size_t end = out.find('\n', start);
  return out.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

TEST_F(LoadE2e, SmallFileOnTheBoardProcess) {
  BoardProcess board;
  ASSERT_FALSE(board.SlavePath().empty());
  const ChildRun run = Load(board.SlavePath(), small_);
  EXPECT_EQ(ExitCode(run), 0) << run.err;
  EXPECT_EQ(ReportLine(run.out), kSmallReport) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(LoadE2e, ExampleProgramOnTheBoardProcess) {
  BoardProcess board;
  ASSERT_FALSE(board.SlavePath().empty());
  const ChildRun run = Load(board.SlavePath(), MARLIX_EXAMPLES_DIR "/blink.obj");
  EXPECT_EQ(ExitCode(run), 0) << run.err;
  EXPECT_EQ(ReportLine(run.out), kBlinkReport) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(LoadE2e, SmallFileOnTheBuiltInEmulator) {
  const ChildRun run = Load("SIM", small_);
  EXPECT_EQ(ExitCode(run), 0) << run.err;
  EXPECT_EQ(ReportLine(run.out), kSmallReport) << run.out;
  EXPECT_EQ(run.err, "");
}

// The configuration's flow control reaches the line; a value that names none is told and the
// load goes on without it.
TEST_F(LoadE2e, TheConfiguredFlowControlIsUsedAndABadOneIsToldByName) {
  const struct {
    const char* value;
    std::string says;
  } cases[] = {
      {"xonxoff", ""},
      {"rtscts", ""},
      {"hardware", "marlix-load: " + dir_ + "/flow.ini: FlowControl=hardware is not none, rtscts or xonxoff; "
                   "no flow control is used\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string ini = Write("flow.ini", std::string("CommPort=SIM\nBaudRate=9600\nBitsPerWord=8\nParity=0\n"
                                                          "NumberStopBits=0\nFlowControl=") + c.value + "\n");
    const ChildRun run = RunChild(MARLIX_LOAD_EXE, {"--ini", ini, small_});
    EXPECT_EQ(ExitCode(run), 0) << run.err;
    EXPECT_EQ(ReportLine(run.out), kSmallReport) << run.out;
    EXPECT_EQ(run.err, c.says);
  }
}

// --- Runs that fail ---------------------------------------------------------------------------

/**
 * A board of the test's own on a thread, on a pseudo-terminal or behind a TCP port: it answers
 * as the monitor does (the echo of "R", of a line end with the prompt, of each pass letter) until
 * its fault sets in. One that stops reading after the first record of pass H never reads again,
 * so what the loader sends after that stays in the line's buffers; one that answers garbage
 * answers every read with "#?"; one that answers G with garbage takes both passes as the
 * monitor does and then sends "#?" in place of its loader's report. Its thread ends when the
 * object goes.
 */
class FakeBoard {
 public:
  enum class Fault { kStopsReadingAfterTheFirstRecord, kAnswersGarbage, kAnswersGWithGarbage };

  /** On the pseudo-terminal, whose slave it holds open so that its master never hangs up. */
  FakeBoard(Fault fault, const test::PseudoTerminal& pty)
      : fault_(fault), slave_(::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    thread_ = std::thread([this, fd = pty.MasterFd()] { Serve(fd); });
  }
  /** On the first connection to the listener. */
  FakeBoard(Fault fault, const test::Listener& listener) : fault_(fault) {
    thread_ = std::thread([this, &listener] {
      const UniqueFd connection = listener.Accept();
      if (connection.Valid()) Serve(connection.Get());
    });
  }
  ~FakeBoard() {
    const uint64_t one = 1;
    if (::write(stop_.Get(), &one, sizeof one) < 0) {
    }
    thread_.join();
  }
  FakeBoard(const FakeBoard&) = delete;
  FakeBoard& operator=(const FakeBoard&) = delete;

 private:
  // Reads until the fault or the end, answering each read; returns when told to stop.
  void Serve(int fd) {
    bool reading = true;
    bool inRecord = false;
    bool afterCr = false;
    for (;;) {
      pollfd p[2] = {{fd, static_cast<short>(reading ? POLLIN : 0), 0}, {stop_.Get(), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents != 0) return;
      if (!reading) continue;
      char bytes[256];
      const ssize_t n = ::read(fd, bytes, sizeof bytes);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) {
        reading = false;  // the loader has gone; wait to be stopped
        continue;
      }
      std::string out;
      if (fault_ == Fault::kAnswersGarbage) out = "#?";
      for (ssize_t i = 0; i < n && reading && fault_ != Fault::kAnswersGarbage; ++i) {
        const char c = bytes[i];
        const bool cr = std::exchange(afterCr, false);
        if (inRecord) {
          if (c == '\r' || c == '\n') {
            inRecord = false;
            reading = fault_ == Fault::kAnswersGWithGarbage;
            afterCr = c == '\r';
          }
          continue;
        }
        if (c == 'R') out += "R\r\nMarlix> ";
        else if (c == 'G') out += "G\r\n#?\r\nMarlix> ";
        else if (c == 'L') out += "L", inRecord = true;
        else if (c == ':') inRecord = true;
        else if (c == '\r') out += "\r\nMarlix> ", afterCr = true;
        else if (c == '\n') out += cr ? "" : "\r\nMarlix> ";
        else if (c == 'H') out += "H", inRecord = true;
        else out += c;
      }
      for (size_t done = 0; done < out.size();) {
        const ssize_t w = ::write(fd, out.data() + done, out.size() - done);
        if (w > 0) {
          done += static_cast<size_t>(w);
        } else if (w < 0 && errno == EAGAIN) {
          pollfd room{fd, POLLOUT, 0};
          ::poll(&room, 1, -1);
        } else {
          break;
        }
      }
    }
  }

  Fault fault_;
  UniqueFd slave_;
  UniqueFd stop_{::eventfd(0, EFD_CLOEXEC)};
  std::thread thread_;
};

enum class Port { kGone, kSilent, kSim, kStopsReading, kGarbage, kGarbageAfterG, kTcpStopsReading };

struct FailureCase : test::NamedCase {
  Port port;
  const char* object;  // a path, or a name in the test's directory; nullptr for the small file
  int exitCode;
  const char* says;           // on standard error, {file} standing for the object file's path
  bool fileRefused = false;  // refused at once, before anything goes to the line; says is
                             // then all it says
};

class LoadFails : public LoadE2e, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFails, ExitsWithItsCodeAndSaysWhy) {
  const FailureCase& c = GetParam();
  const std::string object = !c.object ? small_ : c.object[0] == '/' ? c.object : dir_ + "/" + c.object;
  ChildRun run;
  std::string sent;
  auto load = [&](const std::string& port) { run = Load(port, object); };
  switch (c.port) {
    case Port::kGone: {
      // The board's link goes when the board stops, so the path is gone for good rather than
      // a pty number that another test's board may be given next.
      const std::string link = dir_ + "/board";
      {
        BoardProcess board({"--link", link});
        ASSERT_FALSE(board.SlavePath().empty());
        ASSERT_TRUE(WIFEXITED(board.Stop(SIGTERM)));
      }
      ASSERT_NE(access(link.c_str(), F_OK), 0);
      load(link);
      break;
    }
    case Port::kSilent: {
      // A pseudo-terminal whose master the test holds and never answers: a board that is off.
      test::PseudoTerminal pty;
      ASSERT_TRUE(pty.Ok());
      ASSERT_TRUE(pty.MakeRaw());
      load(pty.SlavePath());
      sent = pty.TakeAvailable();
      break;
    }
    case Port::kSim:
      load("SIM");
      break;
    case Port::kStopsReading:
    case Port::kGarbage:
    case Port::kGarbageAfterG: {
      test::PseudoTerminal pty;
      ASSERT_TRUE(pty.Ok());
      const FakeBoard board(c.port == Port::kGarbage        ? FakeBoard::Fault::kAnswersGarbage
                            : c.port == Port::kGarbageAfterG ? FakeBoard::Fault::kAnswersGWithGarbage
                                                             : FakeBoard::Fault::kStopsReadingAfterTheFirstRecord,
                            pty);
      load(pty.SlavePath());
      break;
    }
    case Port::kTcpStopsReading: {
      test::Listener listener;
      ASSERT_TRUE(listener.Ok());
      const FakeBoard board(FakeBoard::Fault::kStopsReadingAfterTheFirstRecord, listener);
      load("tcp:127.0.0.1:" + listener.Port());
      break;
    }
  }
  std::string said = c.says;
  if (const size_t at = said.find("{file}"); at != std::string::npos) said.replace(at, 6, object);
  EXPECT_EQ(ExitCode(run), c.exitCode) << run.err;
  EXPECT_EQ(ReportLine(run.out), "") << run.out;
  if (!c.fileRefused) {
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(run.err, said);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(sent, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2e, LoadFails,
    ::testing::Values(
        FailureCase{"PortGone", Port::kGone, nullptr, 4, "Error setting up COM port"},
        FailureCase{"BoardSilent", Port::kSilent, nullptr, 1, "Marlix not responding."},
        // Every byte goes out, into the line's buffers; what the board sends back shows that
        // it did not take them.
        FailureCase{"BoardStopsReadingAfterTheFirstRecord", Port::kStopsReading, nullptr, 5,
                    "Communications Error: The board did not take the download: it did not echo pass L and sent "
                    "nothing after its echo of pass H.\nCheck the board on "},
        FailureCase{"BoardAnswersGarbage", Port::kGarbage, nullptr, 5,
                    "Communications Error: The board did not take the download: it did not echo pass H; all it sent "
                    "was \"#?#?"},
        FailureCase{"BoardAnswersGWithGarbage", Port::kGarbageAfterG, nullptr, 5,
                    "marlix-load: the board answered G with \"#?\", not with its report of the load\n"},
        FailureCase{"ServerStopsReadingAfterTheFirstRecord", Port::kTcpStopsReading, nullptr, 5,
                    "Communications Error: The board did not take the download: it did not echo pass L and sent "
                    "nothing after its echo of pass H.\nCheck the board on tcp:127.0.0.1:"},
        FailureCase{"ObjectFileMissing", Port::kSilent, "missing.obj", 3, "File Error: Unable to open file: {file}\n",
                    true},
        FailureCase{"DeviceOnTheBuiltInEmulator", Port::kSim, "/dev/zero", 1,
                    "File Error: Unable to open file: {file}\nNot a regular file (a character device).\n", true},
        FailureCase{"FifoWithNoWriter", Port::kSilent, "pipe.obj", 1,
                    "File Error: Unable to open file: {file}\nNot a regular file (a FIFO).\n", true},
        FailureCase{"MoreRecordsThanAPassSends", Port::kSilent, "many.obj", 1, "File Error: Error #1 in .OBJ format\n",
                    true},
        // The file is opened and checked before the port is: a port that is gone is never
        // reached, so neither is a board nor the built-in emulator.
        FailureCase{"RefusedFileAndAPortThatIsGone", Port::kGone, "many.obj", 1, "File Error: Error #1 in .OBJ format\n",
                    true},
        FailureCase{"DeviceAndAPortThatIsGone", Port::kGone, "/dev/zero", 1,
                    "File Error: Unable to open file: {file}\nNot a regular file (a character device).\n", true}),
    test::CaseName());

/** The test's directory as the current one for the child it starts. */
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST_F(LoadE2e, TwoDashesEndTheOptionsBeforeAFileWhoseNameStartsWithADash) {
  Write("-small.obj", kSmallObject);
  InDirectory here(dir_);
  const ChildRun asOption = RunChild(MARLIX_LOAD_EXE, {"--ini", ini_, "--port", "SIM", "-small.obj"});
  EXPECT_EQ(ExitCode(asOption), 2);
  EXPECT_NE(asOption.err.find("marlix-load: unknown option -small.obj"), std::string::npos) << asOption.err;

  const ChildRun run = RunChild(MARLIX_LOAD_EXE, {"--ini", ini_, "--port", "SIM", "--", "-small.obj"});
  EXPECT_EQ(ExitCode(run), 0) << run.err;
  EXPECT_EQ(ReportLine(run.out), kSmallReport) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(LoadE2e, OnlyOneFileAfterTheTwoDashes) {
  const ChildRun run = RunChild(MARLIX_LOAD_EXE, {"--ini", ini_, "--port", "SIM", "--", small_, "--baud"});
  EXPECT_EQ(ExitCode(run), 2);
  EXPECT_NE(run.err.find("marlix-load: one object file at a time"), std::string::npos) << run.err;
}

// The server is there but serves no board: the loader's wake-up reaches it all the same.
TEST_F(LoadE2e, AnIpv6ServerInBracketsIsReached) {
  test::Listener server(true);
  if (!server.Ok()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  const std::string port = "tcp:[::1]:" + server.Port();
  const ChildRun run = Load(port, small_);
  EXPECT_EQ(ExitCode(run), 1) << run.err;
  EXPECT_NE(run.err.find("Marlix not responding."), std::string::npos) << run.err;
  const UniqueFd peer = server.Accept();
  ASSERT_TRUE(peer.Valid());
  EXPECT_EQ(test::ReceiveAll(peer.Get(), 1).substr(0, 1), "R");
}

TEST_F(LoadE2e, APortNameTheTableCannotHoldIsBadUsage) {
  for (const std::string& port : {std::string("/dev/tty USB0"), std::string("COM1;x"), std::string(300, 'p')}) {
    const ChildRun run = Load(port, small_);
    EXPECT_EQ(ExitCode(run), 2) << port;
    EXPECT_NE(run.err.find("marlix-load: --port " + port + " cannot be used"), std::string::npos) << run.err;
  }
}

/** A working directory without MRLXDEV.INI and a home of its own, for the loader's search. */
class LoadSearch : public LoadE2e {
 protected:
  void SetUp() override {
    LoadE2e::SetUp();
    ASSERT_FALSE(elsewhere_.Path().empty());
    std::filesystem::create_directories(elsewhere_ / "home");
    std::filesystem::create_directories(elsewhere_ / "work");
  }
  test::ScratchDir elsewhere_;
  test::EnvVar home_{"HOME", (elsewhere_ / "home").c_str()};
  test::EnvVar xdg_{"XDG_CONFIG_HOME", nullptr};
};

TEST_F(LoadSearch, TakesTheUsersOwnConfiguration) {
  const std::filesystem::path user = elsewhere_ / "home/.config/marlix";
  std::filesystem::create_directories(user);
  std::ofstream(user / "MRLXDEV.INI") << "CommPort=SIM\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n";
  InDirectory here((elsewhere_ / "work").string());
  const ChildRun run = RunChild(MARLIX_LOAD_EXE, {small_});
  EXPECT_EQ(ExitCode(run), 0) << run.err;
  EXPECT_EQ(ReportLine(run.out), kSmallReport) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(LoadSearch, WithoutAnyConfigurationSaysWhereItLooked) {
  const std::string work = (elsewhere_ / "work").string();
  InDirectory here(work);
  const ChildRun run = RunChild(MARLIX_LOAD_EXE, {small_});
  EXPECT_EQ(ExitCode(run), 4);
  EXPECT_EQ(run.err, "File Error: Unable to open .INI file\n"
                     "marlix-load: no MRLXDEV.INI in " + work + " or ~/.config/marlix; give --port NAME or --ini FILE\n");
}

// A setting the port refuses leaves the line at a rate the board does not expect: the loader
// stops, and says what was refused rather than what the line is left with. The settings come
// from the configuration, or from the configuration and a flag that do not go together (a flag
// that is wrong by itself is bad usage, see LoadFlags).
TEST_F(LoadE2e, ASettingThePortRefusesIsNamedAndNothingIsLoaded) {
  const struct {
    const char* baudRate;  // in the configuration
    std::vector<std::string> flags;
    const char* says;
  } cases[] = {
      {"-5", {}, "marlix-load: cannot set up SIM: BaudRate=-5 is negative\n"},
      {"4294967296", {}, "marlix-load: cannot set up SIM: BaudRate=4294967296 is too large (at most 4294967295)\n"},
      {"9600", {"--stop", "1.5"}, "marlix-load: cannot set up SIM: settings refused 9600 8N1.5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const std::string ini = Write("refused.ini", std::string("CommPort=SIM\nBaudRate=") + c.baudRate +
                                                     "\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
    std::vector<std::string> args = {"--ini", ini};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(small_);
    const ChildRun run = RunChild(MARLIX_LOAD_EXE, args);
    EXPECT_EQ(ExitCode(run), 4);
    EXPECT_EQ(run.err, std::string("Comm Error: Error setting up COM port\n") + c.says);
    EXPECT_EQ(ReportLine(run.out), "") << run.out;
  }
}

// --- The line's flags ----------------------------------------------------------------------

struct FlagCase : test::NamedCase {
  std::vector<std::string> flags;  // after --ini and before the object file
  const char* says;                // the first line on standard error
};

class LoadFlags : public LoadE2e, public ::testing::WithParamInterface<FlagCase> {};

// A value a flag does not take is bad usage, named, before anything is opened: the board the
// configuration names is never reached.
TEST_P(LoadFlags, ABadValueIsNamedAndNothingIsOpened) {
  const FlagCase& c = GetParam();
  test::PseudoTerminal pty;
  ASSERT_TRUE(pty.Ok());
  ASSERT_TRUE(pty.MakeRaw());
  const std::string ini = Write("pty.ini", "CommPort=" + pty.SlavePath() + "\nBaudRate=9600\nBitsPerWord=8\n"
                                           "Parity=0\nNumberStopBits=0\n");
  std::vector<std::string> args = {"--ini", ini};
  args.insert(args.end(), c.flags.begin(), c.flags.end());
  args.push_back(small_);
  const ChildRun run = RunChild(MARLIX_LOAD_EXE, args);
  EXPECT_EQ(ExitCode(run), 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), std::string("marlix-load: ") + c.says + "\n") << run.err;
  EXPECT_NE(run.err.find("\nUsage: marlix-load "), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(pty.TakeAvailable(), "") << "nothing reached the line";
}

INSTANTIATE_TEST_SUITE_P(
    E2e, LoadFlags,
    ::testing::Values(
        FlagCase{"UnknownParity", {"--parity", "ood"}, "--parity ood is not a parity (none, odd, even, mark or space)"},
        FlagCase{"NineDataBits", {"--bits", "9"}, "--bits 9 is not a number of data bits (5, 6, 7 or 8)"},
        FlagCase{"ThreeStopBits", {"--stop=3"}, "--stop 3 is not a number of stop bits (1, 1.5 or 2)"},
        FlagCase{"NegativeBaud", {"--baud", "-5"},
                 "--baud -5 is not a baud rate (a whole number from 1 to 4294967295)"},
        FlagCase{"BaudBeyond32Bits", {"--baud", "4294967296"},
                 "--baud 4294967296 is not a baud rate (a whole number from 1 to 4294967295)"},
        FlagCase{"UnknownFlow", {"--flow", "hw"}, "--flow hw is not a flow control (none, rtscts or xonxoff)"},
        FlagCase{"NegativeWait", {"--wait", "-1"},
                 "--wait -1 is not a number of seconds (0 to 86400, such as 5 or 0.5)"},
        FlagCase{"WaitOfADay", {"--wait", "86401"},
                 "--wait 86401 is not a number of seconds (0 to 86400, such as 5 or 0.5)"},
        FlagCase{"PortWithoutAName", {"--port", "--baud", "9600"},
                 "--port needs a value (a device path, COM1..COM9, SIM or tcp:HOST:PORT)"},
        FlagCase{"BaudTwice", {"--baud", "9600", "--baud=19200"}, "--baud is given twice (9600 and 19200)"},
        FlagCase{"OneAndAHalfStopBitsWithEightDataBits", {"--bits", "8", "--stop", "1.5"},
                 "--stop 1.5 needs --bits 5, not --bits 8 (one and a half stop bits go with 5 data bits only)"}),
    test::CaseName());

// The flags reach the tty itself: the download runs at the flag's rate and stop bits, which the
// terminal keeps after the loader has gone, over a configuration that names another port.
TEST_F(LoadE2e, TheFlagsReachTheLine) {
  BoardProcess board({"--baud", "19200"});
  ASSERT_FALSE(board.SlavePath().empty());
  const ChildRun run = RunChild(MARLIX_LOAD_EXE, {"--ini", ini_, "--port", board.SlavePath(), "--baud", "19200",
                                                  "--bits", "8", "--stop", "2", "--flow", "none", small_});
  EXPECT_EQ(ExitCode(run), 0) << run.err;
  EXPECT_EQ(ReportLine(run.out), kSmallReport) << run.out;
  const int slave = ::open(board.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(slave, &t), 0);
  EXPECT_EQ(test::TtyOutputRate(slave), 19200u);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  ::close(slave);
}

// --- A port that is not there --------------------------------------------------------------

TEST_F(LoadE2e, APortThatIsNotThereIsSaidAtOnceWithoutWaiting) {
  const std::string absent = dir_ + "/ttyUSB9";
  const ChildRun run = RunChild(MARLIX_LOAD_EXE, {"--ini", ini_, "--port", absent, small_});
  EXPECT_EQ(ExitCode(run), 4);
  EXPECT_EQ(run.err, "Comm Error: Error setting up COM port\nmarlix-load: " + absent + ": not found\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(LoadE2e, APortThatNeverComesIsWaitedForAsLongAsAsked) {
  const std::string absent = dir_ + "/ttyUSB9";
  const ChildRun run = RunChild(MARLIX_LOAD_EXE, {"--ini", ini_, "--port", absent, "--wait", "0.2", small_});
  EXPECT_EQ(ExitCode(run), 4);
  EXPECT_EQ(run.err, "marlix-load: Waiting for " + absent + " (not found), at most 0.2 seconds\n"
                     "Comm Error: Error setting up COM port\n"
                     "marlix-load: " + absent + ": not found after waiting 0.2 seconds\n");
  EXPECT_EQ(run.out, "");
}

/** marlix-load started with its standard error on a pipe the test reads as it goes. */
class RunningLoad {
 public:
  explicit RunningLoad(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
      ::close(out[0]), ::close(out[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const test::SpawnArgv argv(MARLIX_LOAD_EXE, args);
    if (posix_spawn(&pid_, MARLIX_LOAD_EXE, &actions, nullptr, argv.Get(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~RunningLoad() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  RunningLoad(const RunningLoad&) = delete;
  RunningLoad& operator=(const RunningLoad&) = delete;

  bool Started() const { return pid_ > 0; }
  /** Reads standard error until it holds text (true) or ends without it. */
  bool ErrorSays(const std::string& text) {
    const test::Deadline deadline;
    while (err.find(text) == std::string::npos) {
      if (!ReadSome(err_, err, deadline)) return false;
    }
    return true;
  }
  /** Reads both outputs to their ends and waits for the program to end; its exit code, or -1. */
  int Finish() {
    const test::Deadline deadline;
    while (ReadSome(out_, out, deadline)) {
    }
    while (ReadSome(err_, err, deadline)) {
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out, err;

 private:
  static bool ReadSome(int fd, std::string& into, const test::Deadline& deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, deadline.LeftMs()) <= 0) return false;
    char bytes[4096];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n <= 0) return false;
    into.append(bytes, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  int out_ = -1, err_ = -1;
};

// The board's link is made only once the loader says it waits: the loader finds it then, loads
// and starts the program, and says nothing more of the waiting.
TEST_F(LoadE2e, APortThatComesWhileWaitedForIsLoaded) {
  const std::string link = dir_ + "/board";
  RunningLoad load({"--ini", ini_, "--port", link, "--wait", "60", small_});
  ASSERT_TRUE(load.Started());
  ASSERT_TRUE(load.ErrorSays("marlix-load: Waiting for " + link + " (not found), at most 60 seconds\n")) << load.err;
  BoardProcess board({"--link", link});
  ASSERT_FALSE(board.SlavePath().empty());
  EXPECT_EQ(load.Finish(), 0) << load.err;
  EXPECT_EQ(ReportLine(load.out), kSmallReport) << load.out;
  EXPECT_EQ(load.err, "marlix-load: Waiting for " + link + " (not found), at most 60 seconds\n");
}

// A port that another program holds is said at once without --wait; with it, it is waited for
// until the other program lets go, and then loaded.
TEST_F(LoadE2e, APortHeldByAnotherProgramIsWaitedForUntilItIsLetGo) {
  const std::string link = dir_ + "/board";
  BoardProcess board({"--link", link});
  ASSERT_FALSE(board.SlavePath().empty());
  UniqueFd holder(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(holder.Valid());
  ASSERT_EQ(::flock(holder.Get(), LOCK_EX | LOCK_NB), 0);

  const ChildRun refused = RunChild(MARLIX_LOAD_EXE, {"--ini", ini_, "--port", link, small_});
  EXPECT_EQ(ExitCode(refused), 4);
  EXPECT_EQ(refused.err, "Comm Error: Error setting up COM port\nmarlix-load: " + link + ": in use by another program\n");

  RunningLoad load({"--ini", ini_, "--port", link, "--wait", "60", small_});
  ASSERT_TRUE(load.Started());
  const std::string waiting = "marlix-load: Waiting for " + link + " (in use by another program), at most 60 seconds\n";
  ASSERT_TRUE(load.ErrorSays(waiting)) << load.err;
  holder.Reset();
  EXPECT_EQ(load.Finish(), 0) << load.err;
  EXPECT_EQ(ReportLine(load.out), kSmallReport) << load.out;
  EXPECT_EQ(load.err, waiting);
}

}  // namespace
}  // namespace marlix
