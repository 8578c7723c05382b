// The marlix-capture program against the emulated board: the oscilloscope and the spectrum
// analyzer on the built-in emulator (--port SIM) and on the real marlix-board process on a pty,
// what it writes, and the runs that fail: bad usage, a port that is gone, a board that never
// answers, frames that never complete or always come garbled.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "board_process.h"
#include "child_run.h"
#include "named_case.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"

namespace marlix {
namespace {

using test::BoardProcess;
using test::ChildRun;
using test::ExitCode;
using test::RunChild;

/** The number after "key": in the JSON text; NaN when it is not there. */
double JsonNumber(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return std::nan("");
  return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class CaptureE2e : public ::testing::Test {
 protected:
  std::string File(const char* name) const { return (dir / name).string(); }
  void SetUp() override {
    // A configuration of its own, whose port only --port replaces.
    std::ofstream(dir / "line.ini") << "CommPort=" << (dir / "no-such-port").string()
                                    << "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n";
  }
  ChildRun Capture(const std::string& port, std::vector<std::string> args) const {
    std::vector<std::string> all{"--ini", File("line.ini"), "--port", port, "--baud", "115200"};
    all.insert(all.end(), args.begin(), args.end());
    return RunChild(MARLIX_CAPTURE_EXE, all);
  }
  test::ScratchDir dir;
};

TEST_F(CaptureE2e, ScopeOnTheBuiltInEmulatorMeasuresRecv1AndWritesItsFiles) {
  const ChildRun run = Capture("SIM", {"scope", "--timebase", "1ms", "--frames", "3", "--json", "--csv", File("s.csv"),
                                       "--png", File("s.png"), "--scale", "2"});
  ASSERT_EQ(ExitCode(run), 0) << run.err;
  // "Recv 1" carries a 1 kHz sine of 1 V peak to peak.
  EXPECT_NEAR(JsonNumber(run.out, "frequency_hz"), 1000, 10) << run.out;
  EXPECT_NEAR(JsonNumber(run.out, "period_s"), 0.001, 1e-5);
  EXPECT_NEAR(JsonNumber(run.out, "peak_to_peak_v"), 1.0, 0.02);
  EXPECT_NEAR(JsonNumber(run.out, "rms_v"), 0.3536, 0.01);
  EXPECT_NEAR(JsonNumber(run.out, "mean_v"), 0, 0.01);
  EXPECT_NE(run.out.find("\"frames\": 3"), std::string::npos);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '{'), 2 + 1 + 3) << "settings, the last frame, each frame";
  EXPECT_NE(run.out.find("\"input\": \"Recv 1\""), std::string::npos);
  EXPECT_EQ(run.err, "");
  const std::string csv = ReadAll(File("s.csv"));
  EXPECT_EQ(csv.substr(0, 33), "# sweep 1 ms/div, vertical 0.4 V/");
  EXPECT_EQ(Lines(csv), 2u + 512u);
  const std::string png = ReadAll(File("s.png"));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The width in the header: the plot's 512 pixels with their scales, at twice the size.
  const auto width = (static_cast<unsigned char>(png[18]) << 8) | static_cast<unsigned char>(png[19]);
  EXPECT_GT(width, 2 * 512);
}

TEST_F(CaptureE2e, SpectrumOnTheBuiltInEmulatorFindsTheSineAtOneKilohertz) {
  const ChildRun run = Capture("SIM", {"spectrum", "--span", "390", "--json", "--csv", File("f.csv"), "--png",
                                       File("f.svg")});
  ASSERT_EQ(ExitCode(run), 0) << run.err;
  // Bin 82 at 12.1875 Hz a bin.
  EXPECT_DOUBLE_EQ(JsonNumber(run.out, "peak_hz"), 999.375) << run.out;
  EXPECT_EQ(JsonNumber(run.out, "peak_bin"), 82);
  EXPECT_LT(JsonNumber(run.out, "peak_db"), 0);
  EXPECT_EQ(Lines(ReadAll(File("f.csv"))), 2u + 256u);
  const std::string svg = ReadAll(File("f.svg"));
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("390 Hz/div"), std::string::npos);
  // Without --json the strip's line.
  const ChildRun plain = Capture("SIM", {"spectrum"});
  ASSERT_EQ(ExitCode(plain), 0) << plain.err;
  EXPECT_EQ(plain.out.substr(0, 14), "peak 999.4 Hz ") << plain.out;
}

TEST_F(CaptureE2e, OnTheBoardProcessATriggeredScopeAndTheBoardBackAtItsMonitor) {
  BoardProcess board({"--baud", "115200"});
  ASSERT_FALSE(board.SlavePath().empty());
  const ChildRun scope =
      Capture(board.SlavePath(), {"scope", "--timebase", "1ms", "--trigger", "0.1", "--slope", "rising", "--json"});
  ASSERT_EQ(ExitCode(scope), 0) << scope.err;
  EXPECT_NEAR(JsonNumber(scope.out, "frequency_hz"), 1000, 10) << scope.out;
  // At 0.4 V a division the level's steps of 1000 counts are 24.5 mV: 0.1 V is 4000 counts.
  EXPECT_NEAR(JsonNumber(scope.out, "trigger_v"), 4000 * 0.4 / 16350, 1e-6);
  EXPECT_NE(scope.out.find("\"auto_trigger\": false"), std::string::npos);
  EXPECT_EQ(scope.err, "") << "the board sent its prompt after \"R\"";
  // The board is at its monitor again: the next run's handshake works.
  const ChildRun spectrum = Capture(board.SlavePath(), {"spectrum", "--json"});
  EXPECT_EQ(ExitCode(spectrum), 0) << spectrum.err;
  EXPECT_DOUBLE_EQ(JsonNumber(spectrum.out, "peak_hz"), 999.375) << spectrum.out;
}

// --- Runs that fail ---------------------------------------------------------------------------

/** A board played on a pseudo-terminal: it answers the handshake as the monitor does and every
    command line with the reply it is given. */
class PlayedBoard {
 public:
  explicit PlayedBoard(std::string reply) : reply_(std::move(reply)) {
    ok_ = pty_.Ok() && pty_.MakeRaw();
    if (ok_) thread_ = std::thread([this] { Play(); });
  }
  ~PlayedBoard() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Ok() const { return ok_; }
  const std::string& SlavePath() const { return pty_.SlavePath(); }
  int Lines() const { return lines_; }

 private:
  void Play() {
    std::string line;
    while (!stop_) {
      pollfd ready{pty_.MasterFd(), POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      for (const char c : pty_.TakeAvailable()) {
        if (c == 'R') {
          line.clear();
          (void)pty_.Send("R\r\nMarlix> ");
        } else if (c == 'P' || !line.empty()) {
          line += c;
          if (line == "P1" || line == "P2") {
            // The digit's echo, which opens the first frame, goes out with the first reply: sent
            // at once, a loaded machine could let the handshake's last drain swallow it.
            (void)pty_.Send("P");
            digit_ = line.substr(1);
            line.clear();
          } else if (line.size() == 21) {
            ++lines_;
            (void)pty_.Send(digit_ + reply_);
            digit_.clear();
            line.clear();
          }
        }
      }
    }
  }
  test::PseudoTerminal pty_;
  std::string reply_;
  std::string digit_;  // the program's digit, echoed ahead of the first reply
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> lines_{0};
  std::thread thread_;
};

struct FailCase : test::NamedCase {
  std::vector<std::string> args;  // after the line's options; "{dir}" stands for the test's directory
  enum class Board { kNone, kSim, kGone, kSilent, kGarbled, kNeverComplete } board;
  int exitCode;
  const char* says;  // on standard error
};

class CaptureFails : public CaptureE2e, public ::testing::WithParamInterface<FailCase> {};

TEST_P(CaptureFails, ExitsWithItsCodeAndSaysWhy) {
  const FailCase& c = GetParam();
  ChildRun run;
  std::vector<std::string> args = c.args;
  for (std::string& a : args)
    if (const size_t at = a.find("{dir}"); at != std::string::npos) a.replace(at, 5, dir.Path().string());
  switch (c.board) {
    case FailCase::Board::kNone:
    case FailCase::Board::kSim:
      run = Capture("SIM", args);
      break;
    case FailCase::Board::kGone:
      run = Capture(File("no-such-port"), args);
      break;
    case FailCase::Board::kSilent: {
      test::PseudoTerminal pty;
      ASSERT_TRUE(pty.Ok() && pty.MakeRaw());
      run = Capture(pty.SlavePath(), args);
      break;
    }
    case FailCase::Board::kGarbled:
    case FailCase::Board::kNeverComplete: {
      const std::string frame = c.board == FailCase::Board::kGarbled ? std::string(2048, 'G') + "Q" : std::string(1000, '0');
      PlayedBoard board(frame);
      ASSERT_TRUE(board.Ok());
      run = Capture(board.SlavePath(), args);
      if (c.board == FailCase::Board::kGarbled) {
        EXPECT_EQ(board.Lines(), 3) << "asked twice more, then gave up";
      }
      break;
    }
  }
  std::string says = c.says;
  for (size_t at = says.find("{dir}"); at != std::string::npos; at = says.find("{dir}", at))
    says.replace(at, 5, dir.Path().string());
  EXPECT_EQ(ExitCode(run), c.exitCode) << run.err;
  EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    E2e, CaptureFails,
    ::testing::Values(
        FailCase{"NoInstrument", {"--json"}, FailCase::Board::kNone, 2, "name the instrument: scope or spectrum"},
        FailCase{"UnknownOption", {"scope", "--fast"}, FailCase::Board::kNone, 2, "unknown option --fast"},
        FailCase{"UnknownInstrument", {"meter"}, FailCase::Board::kNone, 2, "unknown instrument meter"},
        FailCase{"TimebaseNotANumber", {"scope", "--timebase", "fast"}, FailCase::Board::kNone, 2,
                 "--timebase fast is no time a division"},
        FailCase{"TimebaseOffTheLadder", {"scope", "--timebase", "3ms"}, FailCase::Board::kNone, 2,
                 "--timebase 3ms is no time a division"},
        FailCase{"TimebaseWithoutValue", {"scope", "--timebase"}, FailCase::Board::kNone, 2, "--timebase needs a value"},
        FailCase{"FramesZero", {"scope", "--frames", "0"}, FailCase::Board::kNone, 2, "--frames 0 is no number"},
        FailCase{"SpanForTheScope", {"scope", "--span", "390"}, FailCase::Board::kNone, 2,
                 "--span and --log are the spectrum analyzer's"},
        FailCase{"VerticalOfTheOtherInstrument", {"scope", "--vertical", "1.6"}, FailCase::Board::kNone, 2,
                 "--vertical 1.6 is none of 0.8 0.4 0.2 0.1"},
        FailCase{"TriggerBeyondItsRange", {"scope", "--vertical", "0.1", "--trigger", "1"}, FailCase::Board::kNone, 2,
                 "--trigger lies beyond the level's range"},
        FailCase{"PortAbsent", {"scope"}, FailCase::Board::kGone, 4, "Error setting up COM port"},
        FailCase{"PortAbsentIsNamedAtOnce", {"scope"}, FailCase::Board::kGone, 4,
                 "Comm Error: Error setting up COM port\nmarlix-capture: {dir}/no-such-port: not found\n"},
        FailCase{"PortAbsentAfterTheWait", {"scope", "--wait=0.1"}, FailCase::Board::kGone, 4,
                 "marlix-capture: Waiting for {dir}/no-such-port (not found), at most 0.1 seconds\n"
                 "Comm Error: Error setting up COM port\n"
                 "marlix-capture: {dir}/no-such-port: not found after waiting 0.1 seconds\n"},
        FailCase{"BoardNotAnswering", {"scope"}, FailCase::Board::kSilent, 1, "the board is not responding"},
        FailCase{"FrameGarbled", {"scope", "--retries", "2"}, FailCase::Board::kGarbled, 5, "frame garbled 3 times"},
        FailCase{"FrameNeverCompletes", {"scope", "--timebase", "1ms"}, FailCase::Board::kNeverComplete, 1,
                 "no whole frame came in time"},
        FailCase{"CsvCannotBeWritten", {"scope", "--csv", "{dir}/no-such-dir/s.csv"}, FailCase::Board::kSim, 3,
                 "cannot write {dir}"}),
    test::CaseName());

}  // namespace
}  // namespace marlix
