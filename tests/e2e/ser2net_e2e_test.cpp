// A board in the lab behind Debian's ser2net: marlix-board's pty served as a raw TCP port on
// loopback, reached with CommPort=tcp:127.0.0.1:PORT. The handshake, a download and an
// oscilloscope frame go through it as through the tty, and ser2net going away is a lost line
// that comes back. In telnet mode with the com-port option (rfc2217:127.0.0.1:PORT) the line's
// settings reach the pty that ser2net serves, and bytes pass unchanged both ways. Deadlines
// only keep a broken build from hanging.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "board_line.h"
#include "board_link.h"
#include "board_process.h"
#include "child_run.h"
#include "comm.h"
#include "deadline.h"
#include "ini_table.h"
#include "instrument_read.h"
#include "named_case.h"
#include "pseudo_terminal.h"
#include "recording_desktop.h"

// Runs the board process behind a real ser2net and drives it over loopback TCP. Bytes go from the
// test through CommId to the socket, through ser2net to the link of the board's pty, and back the
// same way. Serve has to come before Open, since it brings up the board and then the server on the
// port chosen in SetUp. The download test leaves the fixture's own line closed and lets a child
// process connect instead.
extern char** environ;

namespace marlix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BoardProcess;
using test::RecordingDesktop;

const char kSer2net[] = "/usr/sbin/ser2net";

/** A loopback TCP port that nobody listens on now. */
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  // The port in the address is still 0, so bind lets the kernel pick a free one and getsockname
  // reads back which. If either call fails, the result stays -1, which SetUp rejects.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Probes with a real connection that is dropped at once, so the server sees a client come and go.
bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

/** ser2net in the foreground, serving one device on 127.0.0.1: as a raw TCP port, or through the
    accepter's filters when given ("telnet(rfc2217)"). */
class Ser2net {
 public:
  Ser2net(const std::string& dir, const std::string& device, int port, const std::string& filters = "") : port_(port) {
    config_ = dir + "/ser2net.yaml";
    std::ofstream(config_) << "connection: &board\n"
                           << "  accepter: " << (filters.empty() ? "" : filters + ",") << "tcp,127.0.0.1," << port << "\n"
                           << "  connector: serialdev," << device << ",9600n81,local\n"
                           << "  options:\n"
                           << "    kickolduser: true\n";
    Start();
  }
  ~Ser2net() { Stop(); }

  void Start() {
    std::vector<std::string> args = {kSer2net, "-n", "-d", "-c", config_};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, kSer2net, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    const test::Deadline deadline;
    while (pid_ > 0 && !Listening(port_) && !deadline.Passed()) std::this_thread::sleep_for(20ms);
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  bool Running() const { return pid_ > 0 && Listening(port_); }

 private:
  std::string config_;
  int port_;
  pid_t pid_ = -1;
};

class Ser2netE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kSer2net, X_OK) != 0) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps)";
    char pattern[] = "/tmp/marlix-ser2net-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    link_ = dir_ + "/board";
    port_ = FreePort();
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    line.CloseBoardPort();
    server_.reset();
    board_.reset();
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  /** marlix-board behind ser2net: raw, or in telnet mode with the com-port option when telnet. */
  void Serve(bool telnet = false) {
    board_ = std::make_unique<BoardProcess>(std::vector<std::string>{"--link", link_});
    ASSERT_FALSE(board_->SlavePath().empty());
    prefix_ = telnet ? "rfc2217:" : "tcp:";
    server_ = std::make_unique<Ser2net>(dir_, link_, port_, telnet ? "telnet(rfc2217)" : "");
    ASSERT_TRUE(server_->Running());
  }
  std::string Port() const { return prefix_ + "127.0.0.1:" + std::to_string(port_); }
  void Open() {
    line.OpenBoardPort(TIniTable::FromText("CommPort=" + Port() +
                                      "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n"),
                  nullptr);
  }

  RecordingDesktop desktop;
  RealTickClock clock;
  TBoardLine line{clock};
  std::string dir_, link_;
  std::string prefix_ = "tcp:";
  int port_ = -1;
  std::unique_ptr<BoardProcess> board_;
  std::unique_ptr<Ser2net> server_;
};

TEST_F(Ser2netE2e, HandshakeAndOscilloscopeFrameThroughTheServer) {
  Serve();
  Open();
  ASSERT_GE(line.Id(), 0) << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: " + Port() + " 9600 8N1");

  ASSERT_EQ(line.SelectBoardProgram(nullptr, '8'), 0);
  EXPECT_EQ(test::ReadThrough(line, "Marlix> "),
            "8\r\nMemory test: program memory 64K words OK, data memory 32K words OK\r\nMarlix> ");

  ASSERT_EQ(line.SelectBoardProgram(nullptr, '1'), 0);
  line.Write("P00000001000940250001");
  const std::string frame = test::ReadThrough(line, "Q");
  ASSERT_EQ(frame.size(), 1 + test::kFrameBytes) << frame.substr(0, 40);
  EXPECT_EQ(frame[0], '1');
  EXPECT_EQ(test::FrameValues(frame.substr(1)).size(), 512u);
  line.Write("R");
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
}

TEST_F(Ser2netE2e, DownloadThroughTheServer) {
  Serve();
  const test::ChildRun run = test::RunChild(
      MARLIX_LOAD_EXE, {"--port", Port(), "--baud", "9600", MARLIX_EXAMPLES_DIR "/blink.obj"});
  EXPECT_EQ(test::ExitCode(run), 0) << run.err;
  // 0000-00D7 spans 216 addresses for 160 words, so the range reported includes gaps.
  EXPECT_NE(run.out.find("Loaded 160 words at 0000-00D7, checksums OK"), std::string::npos) << run.out;
}

TEST_F(Ser2netE2e, CaptureThroughTheServer) {
  Serve();
  const std::string ini = dir_ + "/line.ini";
  std::ofstream(ini) << "CommPort=" << dir_ << "/none\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n";
  const test::ChildRun run =
      test::RunChild(MARLIX_CAPTURE_EXE, {"--ini", ini, "--port", Port(), "scope", "--timebase", "1ms", "--json"});
  EXPECT_EQ(test::ExitCode(run), 0) << run.err;
  EXPECT_NE(run.out.find("\"frequency_hz\": 1000"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(Ser2netE2e, AServerThatGoesAwayIsALostLineThatComesBack) {
  Serve();
  Open();
  ASSERT_GE(line.Id(), 0);
  server_->Stop();
  const test::Deadline deadline;
  while (line.CheckBoardLine() && !deadline.Passed()) std::this_thread::sleep_for(10ms);
  EXPECT_LT(line.Id(), 0);
  EXPECT_EQ(desktop.status.back(), "Connection lost: " + Port() + " (the line hung up), waiting for it to return");
  EXPECT_FALSE(line.ReopenBoardLine()) << "connection refused while the server is gone";

  server_->Start();
  ASSERT_TRUE(server_->Running());
  ASSERT_TRUE(line.ReopenBoardLine()) << line.LostLineText();
  EXPECT_EQ(desktop.status.back(), "Connected: " + Port() + " 9600 8N1");
  ASSERT_EQ(line.SelectBoardProgram(nullptr, '8'), 0);
  EXPECT_NE(test::ReadThrough(line, "Marlix> ").find("Memory test:"), std::string::npos);
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
}

TEST_F(Ser2netE2e, HandshakeDownloadAndALostLineThroughTheTelnetServer) {
  Serve(true);
  Open();
  ASSERT_GE(line.Id(), 0) << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: " + Port() + " 9600 8N1");
  EXPECT_EQ(line.Devices().CommModemMissing(line.Id()), "");
  ASSERT_EQ(line.SelectBoardProgram(nullptr, '8'), 0);
  EXPECT_EQ(test::ReadThrough(line, "Marlix> "),
            "8\r\nMemory test: program memory 64K words OK, data memory 32K words OK\r\nMarlix> ");

  server_->Stop();
  const test::Deadline deadline;
  while (line.CheckBoardLine() && !deadline.Passed()) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(desktop.status.back(), "Connection lost: " + Port() + " (the line hung up), waiting for it to return");
  server_->Start();
  ASSERT_TRUE(server_->Running());
  ASSERT_TRUE(line.ReopenBoardLine()) << line.LostLineText();
  EXPECT_EQ(desktop.status.back(), "Connected: " + Port() + " 9600 8N1");
  line.CloseBoardPort();

  const test::ChildRun run = test::RunChild(
      MARLIX_LOAD_EXE, {"--port", Port(), "--baud", "9600", MARLIX_EXAMPLES_DIR "/blink.obj"});
  EXPECT_EQ(test::ExitCode(run), 0) << run.err;
  EXPECT_NE(run.out.find("Loaded 160 words at 0000-00D7, checksums OK"), std::string::npos) << run.out;
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
}

// The pty that ser2net serves is the test's own, so the settings are seen where they land. A
// pseudo-terminal keeps every data size as 8 bits and drops the parity-enable bit, whatever is
// asked; the rate, the stop bits and which parity (odd, mark, space) stay and are checked.
struct PtyLineCase : test::NamedCase {
  std::string ini;   // BaudRate, BitsPerWord, Parity, NumberStopBits
  std::string text;  // the settings as the status line says them
  speed_t speed;
  tcflag_t set;      // CSTOPB, PARODD, CMSPAR that must be on
  tcflag_t clear;    // and those that must be off
};

class Rfc2217PtyE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kSer2net, X_OK) != 0) GTEST_SKIP() << "ser2net is not installed (scripts/install-deps)";
    char pattern[] = "/tmp/marlix-rfc2217-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    port_ = FreePort();
    ASSERT_GT(port_, 0);
    ASSERT_TRUE(pty_.Ok());
    server_ = std::make_unique<Ser2net>(dir_, pty_.SlavePath(), port_, "telnet(rfc2217)");
    ASSERT_TRUE(server_->Running());
  }
  void TearDown() override {
    line.CloseBoardPort();
    server_.reset();
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  std::string Port() const { return "rfc2217:127.0.0.1:" + std::to_string(port_); }
  termios PtyTermios() const {
    termios t{};
    ::tcgetattr(pty_.MasterFd(), &t);
    return t;
  }

  RecordingDesktop desktop;
  RealTickClock clock;
  test::PseudoTerminal pty_;
  TBoardLine line{clock};
  std::string dir_;
  int port_ = -1;
  std::unique_ptr<Ser2net> server_;
};

TEST_F(Rfc2217PtyE2e, TheLineSettingsReachTheServedPtyAndBytesPassUnchanged) {
  const PtyLineCase cases[] = {
      {{"SevenEvenOne"}, "BaudRate=19200\nBitsPerWord=7\nParity=2\nNumberStopBits=0\n", "19200 7E1", B19200, 0,
       CSTOPB | PARODD | CMSPAR},
      {{"EightOddTwo"}, "BaudRate=38400\nBitsPerWord=8\nParity=1\nNumberStopBits=2\n", "38400 8O2", B38400,
       CSTOPB | PARODD, CMSPAR},
      {{"EightMarkOne"}, "BaudRate=9600\nBitsPerWord=8\nParity=3\nNumberStopBits=0\n", "9600 8M1", B9600,
       PARODD | CMSPAR, CSTOPB},
      {{"EightSpaceOne"}, "BaudRate=115200\nBitsPerWord=8\nParity=4\nNumberStopBits=0\n", "115200 8S1", B115200,
       CMSPAR, CSTOPB | PARODD},
  };
  for (const PtyLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    line.OpenBoardPort(TIniTable::FromText("CommPort=" + Port() + "\n" + c.ini), nullptr);
    ASSERT_GE(line.Id(), 0) << desktop.status.back();
    EXPECT_EQ(desktop.status.back(), "Connected: " + Port() + " " + c.text);
    const termios t = PtyTermios();
    EXPECT_EQ(::cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & c.set, c.set);
    EXPECT_EQ(t.c_cflag & c.clear, 0u);
  }

  // Every byte value, 0xFF and CR NUL among them, arrives as it was sent, both ways.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  all += std::string("\xff\xff\r\0\r\n", 6);
  ASSERT_EQ(line.Write(all), static_cast<int>(all.size()));
  EXPECT_EQ(pty_.Receive(all.size()), all);
  // NUL bytes from the board are dropped by the line, so this way goes without them.
  const std::string fromBoard = all.substr(1, 255) + "\xff\xff\r\nEND";
  ASSERT_TRUE(pty_.Send(fromBoard));
  EXPECT_EQ(test::ReadThrough(line, "END"), fromBoard);
  TCommStatus status;
  EXPECT_EQ(line.TakeErrors(&status), 0);
}

}  // namespace
}  // namespace marlix
