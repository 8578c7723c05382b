// What the oscilloscope's Start sends, on a scripted port: one write of the whole line.

#include "command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board_link.h"
#include "input_selector.h"
#include "named_case.h"
#include "recording_desktop.h"
#include "scope_model.h"
#include "scripted_device.h"

namespace marlix {
namespace {

using test::ScriptedPort;
using test::TimedWrite;

// Button presses on a ScopeModel are followed to the text that reaches the port. For each LineCase
// a new model is pressed, CommandFields turns its state and the two trigger settings into 16-bit
// words, and SendCommandLine writes them to the scripted port, which records each write with its
// tick. The other tests check the number format, the cycle of inputs and the gain codes without a
// port. Times repeats a press and does nothing for a count of zero.
void Times(int n, const std::function<void()>& press) {
  for (int i = 0; i < n; ++i) press();
}

// Filled by position, with the case's name going to the base, so a change in the order of the
// fields has to be made in every case below.
struct LineCase : test::NamedCase {
  std::function<void(ScopeModel&)> presses;
  bool positiveSlope;
  bool autoTrigger;
  std::string line;
};
class ScopeCommandLine : public ::testing::TestWithParam<LineCase> {
 protected:
  // The order matters: members are built as declared, and the line needs the clock, the port the
  // line.
  VirtualTickClock clock{40};
  TBoardLine line{clock};
  ScriptedPort port{line};
};

TEST_P(ScopeCommandLine, IsOneWriteOfTheWholeLine) {
  const LineCase& c = GetParam();
  ScopeModel model;
  // A case without presses holds an empty function, and calling that would throw.
  if (c.presses) c.presses(model);
  SendCommandLine(line, model.CommandFields(c.positiveSlope, c.autoTrigger));
  // One entry at the clock's tick 40; a line sent in pieces would give more entries and fail.
  const std::vector<TimedWrite> expected{{40, c.line}};
  EXPECT_EQ(port->writes, expected);
  // Guards the table itself: P and five words of four digits make 21.
  EXPECT_EQ(c.line.size(), 21u);
}

// The words are the level, a flag, the sweep, the input word and a flag. A negative level is in
// two's complement: -1000 is FC18. The sweep is sent as milliseconds less one, so 10000 gives
// 270F. The input word 4025 is gain code 4020 for step 2 plus input 5.
INSTANTIATE_TEST_SUITE_P(
    Scope, ScopeCommandLine,
    ::testing::Values(
        LineCase{"Initial", nullptr, true, true, "P00000001000940250001"},
        LineCase{"NegativeSlopeNoAutoTrigger", nullptr, false, false, "P00000000000940250000"},
        LineCase{"LevelMinus1000", [](ScopeModel& m) { m.LowerLevel(); }, true, true, "PFC180001000940250001"},
        LineCase{"Level32000After32Raises", [](ScopeModel& m) { Times(32, [&] { m.RaiseLevel(); }); }, true, true,
                 "P7D000001000940250001"},
        LineCase{"LevelStaysAt32000", [](ScopeModel& m) { Times(40, [&] { m.RaiseLevel(); }); }, true, true,
                 "P7D000001000940250001"},
        LineCase{"LevelStaysAtMinus32000", [](ScopeModel& m) { Times(40, [&] { m.LowerLevel(); }); }, true, true,
                 "P83000001000940250001"},
        LineCase{"Step1", [](ScopeModel& m) { m.VertUp(); }, true, true, "P000000010009401D0001"},
        LineCase{"Step1StaysAt1", [](ScopeModel& m) { Times(5, [&] { m.VertUp(); }); }, true, true,
                 "P000000010009401D0001"},
        LineCase{"Step4", [](ScopeModel& m) { m.VertDown(); }, true, true, "P000000010009402D0001"},
        LineCase{"Step8", [](ScopeModel& m) { Times(2, [&] { m.VertDown(); }); }, true, true,
                 "P00000001000940350001"},
        LineCase{"Step8StaysAt8", [](ScopeModel& m) { Times(5, [&] { m.VertDown(); }); }, true, true,
                 "P00000001000940350001"},
        LineCase{"Sweep1msIs0000", [](ScopeModel& m) { Times(20, [&] { m.SweepDown(); }); }, true, true,
                 "P00000001000040250001"},
        LineCase{"Sweep10000msIs270F", [](ScopeModel& m) { Times(20, [&] { m.SweepUp(); }); }, true, true,
                 "P00000001270F40250001"},
        LineCase{"Input7Step8", [](ScopeModel& m) {
                   // Input 5 moves to 7; the step goes from 2 to 4 to 8 and stays there on the
                   // third press: 4030 + 7 = 4037.
                   Times(2, [&] { m.NextPort(); });
                   Times(3, [&] { m.VertDown(); });
                 }, true, true, "P00000001000940370001"},
        LineCase{"InputWrapsTo0", [](ScopeModel& m) { Times(3, [&] { m.NextPort(); }); }, true, true,
                 "P00000001000940200001"}),
    test::CaseName());

TEST(CommandLineText, WritesEachFieldAsFourUpperCaseDigits) {
  const std::vector<uint16_t> four{0xABCD, 0x000F, static_cast<uint16_t>(-1), 0};
  EXPECT_EQ(CommandLineText(four), "PABCD000FFFFF0000");
  // No fields still give the leading letter.
  EXPECT_EQ(CommandLineText({}), "P");
}

TEST(InputSelector, NextPortVisitsEveryInputAndWraps) {
  ScopeModel model;
  std::vector<std::string> labels;
  for (int i = 0; i < kInputCount; ++i) {
    model.NextPort();
    labels.emplace_back(InputLabel(model.InputPort));
  }
  // The first press leaves the initial input 5 for 6, so the list starts with the label of 6,
  // wraps to 0 at "Aux 1" and ends at 5 again.
  const std::vector<std::string> expected{"Loop T1", "Recv 2", "Aux 1", "Aux 2", "JP203-14", "JP203-12", "Loop T2",
                                          "Recv 1"};
  EXPECT_EQ(labels, expected);
  EXPECT_EQ(model.InputPort, kInitialInputPort);
}

TEST(InputSelector, GainCodesOfEveryStep) {
  struct Row {
    int step;
    uint16_t code;
  };
  // Steps other than 1, 2, 4 and 8 share the code 0x4038.
  for (const Row r : {Row{1, 0x4018}, Row{2, 0x4020}, Row{4, 0x4028}, Row{8, 0x4030}, Row{0, 0x4038}, Row{3, 0x4038},
                      Row{16, 0x4038}}) {
    EXPECT_EQ(GainCode(r.step), r.code) << "step " << r.step;
    // The codes are multiples of 8, so inputs up to 7 fit in the low three bits: 0x4018 + 7 =
    // 0x401F.
    EXPECT_EQ(InputWord(r.step, 7), r.code + 7) << "step " << r.step;
  }
  EXPECT_EQ(InputLabel(8), "");
  EXPECT_EQ(InputLabel(-1), "");
}

}  // namespace
}  // namespace marlix
