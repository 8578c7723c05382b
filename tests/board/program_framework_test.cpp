// How the monitor runs a program, with a program of the test's own: start, input held during
// the start, timers, returning to the monitor, and what "R" does to a program's output.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board_monitor.h"
#include "monitor_run.h"

namespace marlix::board {
namespace {

using namespace std::chrono_literals;
using test::From;
using test::RunMonitor;
using test::Text;

constexpr BoardTime kTicks(int n) { return n * kTick; }

/** Program 5: "go" at its start; then per byte: 'T' timer 7 in two ticks, 'X' says "bye" and
    returns to the monitor, 'L' sends 100 bytes, anything else is answered in angle brackets. */
class ChattyProgram final : public BoardProgram {
 public:
  void Start(BoardPort& board) override { board.Send("go"); }
  void Receive(BoardPort& board, unsigned char byte) override {
    switch (byte) {
      case 'T':
        board.ScheduleAfter(kTicks(2), 7);
        break;
      case 'X':
        board.Send("bye\r\n");
        board.ReturnToMonitor();
        board.Send("late");
        board.ScheduleAfter(0ms, 8);
        break;
      case 'L':
        board.Send(std::string(100, 'l'));
        break;
      default:
        board.Send("<" + std::string(1, static_cast<char>(byte)) + ">");
    }
  }
  void OnTimer(BoardPort& board, int timerId) override { board.Send("t" + std::to_string(timerId)); }
};

TBoardMonitor::ProgramFactory WithProgram5() {
  return [](char digit) -> std::unique_ptr<BoardProgram> {
    if (digit == '5') return std::make_unique<ChattyProgram>();
    return nullptr;
  };
}

TEST(ProgramFramework, InputDuringTheStartReachesTheProgramAfterIt) {
  TBoardMonitor monitor({}, WithProgram5());
  const auto out = RunMonitor(monitor, {{0ms, "P5"}, {1ms, "ab"}, {kTicks(3), "c"}}, kTicks(10));
  EXPECT_EQ(Text(out), "P5go<a><b><c>");
}

TEST(ProgramFramework, TimerFiresWhenDue) {
  TBoardMonitor monitor({}, WithProgram5());
  const BoardTime askedAt = kTicks(3);
  const auto out = RunMonitor(monitor, {{0ms, "P5"}, {askedAt, "T"}}, kTicks(20));
  EXPECT_EQ(Text(out), "P5got7");
  const auto answer = From(out, askedAt);
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_GT(answer[0].at, askedAt + kTicks(2));
  EXPECT_LE(answer[0].at, askedAt + kTicks(2) + 1042us);
  EXPECT_FALSE(monitor.NextEventTime());
}

TEST(ProgramFramework, ResetCancelsTheProgramsTimers) {
  TBoardMonitor monitor({}, WithProgram5());
  const auto out = RunMonitor(monitor, {{0ms, "P5"}, {kTicks(3), "T"}, {kTicks(4), "R"}}, kTicks(20));
  EXPECT_EQ(Text(out), "P5goR\r\nMarlix> ");
}

TEST(ProgramFramework, ReturningToTheMonitorEndsTheProgramAfterItsOutput) {
  TBoardMonitor monitor({}, WithProgram5());
  const auto out = RunMonitor(monitor, {{0ms, "P5"}, {kTicks(3), "X"}, {kTicks(6), "X"}}, kTicks(20));
  // Nothing the program sends or schedules after ReturnToMonitor counts; the second "X" is
  // the monitor's to echo.
  EXPECT_EQ(Text(out), "P5gobye\r\nMarlix> X");
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kMonitor);
}

TEST(ProgramFramework, ResetDiscardsWhatTheProgramHadNotSent) {
  TBoardMonitor monitor({}, WithProgram5());
  const BoardTime resetAt = kTicks(3) + 10500us;
  const auto out = RunMonitor(monitor, {{0ms, "P5"}, {kTicks(3), "L"}, {resetAt, "R"}}, kTicks(20));
  // Ten characters of 1.04 ms have left when the reset comes and the eleventh is on the wire.
  EXPECT_EQ(Text(out), "P5go" + std::string(11, 'l') + "R\r\nMarlix> ");
}

TEST(ProgramFramework, MonitorOutputIsNotDiscardedByReset) {
  TBoardMonitor monitor({}, WithProgram5());
  const auto out = RunMonitor(monitor, {{0ms, "abcdefgh"}, {1ms, "R"}}, kTicks(20));
  EXPECT_EQ(Text(out), "abcdefghR\r\nMarlix> ");
}

}  // namespace
}  // namespace marlix::board
