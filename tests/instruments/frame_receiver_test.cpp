// The frame receiver, one read a tick on a scripted port.

#include "frame_receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_link.h"
#include "named_case.h"
#include "recording_desktop.h"
#include "scripted_device.h"

namespace marlix {
namespace {

using test::ScriptedPort;

/** One tick: what the board sent since the last one, or a press of Start just before it. */
struct Tick {
  std::string bytes;
  // When set, the tick only clears the receiver: no bytes are fed and no poll is made, so such a
  // tick can never count as a frame handed out.
  bool start = false;
};
Tick Read(std::string bytes) { return {std::move(bytes), false}; }
Tick StartPressed() { return {"", true}; }

const std::string kHex2048 = [] {
  // Each of the 512 rounds adds four characters, a cycling digit and "A7f", which gives 2048 with
  // no "Q" among them and both letter cases present.
  std::string text;
  for (int i = 0; i < 512; ++i) text += "0123456789ABCDEF"[i % 16] + std::string("A7f");
  return text;
}();

struct RxCase : test::NamedCase {
  std::vector<Tick> ticks;
  uint16_t state;         // after the last tick
  std::string frameText;  // after the last tick
  int framesHanded;       // ticks on which a frame was handed out to be drawn
};
class FrameReceiverCases : public ::testing::TestWithParam<RxCase> {
 protected:
  // Declaration order matters: the line is built from the clock and the port from the line, so
  // each must exist before the next.
  VirtualTickClock clock{100};
  TBoardLine line{clock};
  ScriptedPort port{line};
};

TEST_P(FrameReceiverCases, MovesAsTheBytesCome) {
  const RxCase& c = GetParam();
  FrameReceiver receiver('1');
  int handed = 0;
  for (const Tick& tick : c.ticks) {
    clock.Advance(1);
    if (tick.start) {
      receiver.Clear();
      continue;
    }
    // A tick without bytes still polls, which is how a case lets the receiver take what an earlier
    // read left behind or hand out a ready frame.
    if (!tick.bytes.empty()) port->Feed(tick.bytes, clock.Now());
    // A frame that completes in one poll is handed out by the next, so a case ending on
    // RX_FRAME_READY expects a count of 0. FrameDone then releases it, and the receiver goes on
    // collecting without a new digit.
    if (receiver.Poll(line)) {
      ++handed;
      receiver.FrameDone();
    }
  }
  EXPECT_EQ(receiver.RxState(), c.state);
  EXPECT_EQ(receiver.FrameText(), c.frameText);
  EXPECT_EQ(handed, c.framesHanded);
  EXPECT_LE(receiver.FrameText().size(), kFrameTextSize - 1);
}

// Collecting ends once more than 2048 characters are held, or when a later read than the digit's
// ends in "Q"; hence "1000Q" in one read stays collecting. Text stops at 2099: after 2000 zeros
// only 99 of the 500 ones fit.
INSTANTIATE_TEST_SUITE_P(
    Receiver, FrameReceiverCases,
    ::testing::Values(
        RxCase{"DigitLastInARead", {Read("R\r\n>1")}, RX_COLLECTING, "", 0},
        RxCase{"WholeFrameInOneRead", {Read("1" + kHex2048 + "Q")}, RX_FRAME_READY, kHex2048 + "Q", 0},
        RxCase{"ReadyFrameIsHandedOutOnTheNextTickAndItsBytesDropped",
               {Read("1" + kHex2048 + "Q"), Read("0000")}, RX_COLLECTING, "", 1},
        RxCase{"Exactly2048WithoutQ", {Read("1"), Read(kHex2048)}, RX_COLLECTING, kHex2048, 0},
        RxCase{"OneMoreCharacterAfter2048Completes", {Read("1"), Read(kHex2048), Read("7")}, RX_FRAME_READY,
               kHex2048 + "7", 0},
        RxCase{"QNotLastDoesNotComplete", {Read("1"), Read("12Q4")}, RX_COLLECTING, "12Q4", 0},
        RxCase{"QLastCompletesAShortFrame", {Read("1"), Read("12"), Read("34Q")}, RX_FRAME_READY, "1234Q", 0},
        RxCase{"QRightAfterTheDigitStillCollects", {Read("1000Q")}, RX_COLLECTING, "000Q", 0},
        RxCase{"NoDigitDropsEverything", {Read("abc0Q"), Read("2345")}, RX_WAIT_START, "", 0},
        RxCase{"StartBeforeTheDigitStillWaitsForIt", {StartPressed(), Read("0002" "1" "00AQ")}, RX_COLLECTING,
               "00AQ", 0},
        RxCase{"LaterFramesNeedNoDigit",
               {Read("1"), Read(kHex2048 + "Q"), Read(""), Read("1234")}, RX_COLLECTING, "1234", 1},
        RxCase{"StartEmptiesWhatWasCollected", {Read("1"), Read("0123"), StartPressed(), Read("4567")},
               RX_COLLECTING, "4567", 0},
        RxCase{"TextEndsAtANul", {Read("1ab" + std::string(1, '\0') + "cd")}, RX_COLLECTING, "ab", 0},
        RxCase{"OverlongReadWhileWaitingKeeps2099", {Read("1" + std::string(3999, '0'))}, RX_FRAME_READY,
               std::string(2099, '0'), 0},
        RxCase{"OverflowWhileCollectingKeeps2099", {Read("1"), Read(std::string(2000, '0')), Read(std::string(500, '1'))},
               RX_FRAME_READY, std::string(2000, '0') + std::string(99, '1'), 0},
        RxCase{"AReadTakes4000AndTheRestComesNextTick", {Read(std::string(4000, 'x') + "1ABCD"), Read("")},
               RX_COLLECTING, "ABCD", 0}),
    test::CaseName());

class FrameReceiverLine : public ::testing::Test {
 protected:
  VirtualTickClock clock{7};
  TBoardLine line{clock};
  ScriptedPort port{line};
};

TEST_F(FrameReceiverLine, ReadsOnceATickAndClearsTheErrorStateWhenNothingCame) {
  FrameReceiver receiver('1');
  EXPECT_FALSE(receiver.Poll(line));
  EXPECT_FALSE(receiver.Poll(line));
  // Both polls came back empty, so each cost one read and one look at the error state. The poll
  // after the feed gets bytes and must leave the error count at 2.
  EXPECT_EQ(port->reads, 2);
  EXPECT_EQ(port->errorReads, 2);
  port->Feed("x1AB");
  EXPECT_FALSE(receiver.Poll(line));
  EXPECT_EQ(port->errorReads, 2);
  EXPECT_EQ(receiver.FrameText(), "AB");
}

TEST_F(FrameReceiverLine, WithNoPortOpenNothingIsRead) {
  port->Feed("1" + kHex2048 + "Q");
  // The waiting bytes belong to the fixture's line, while this second line has no port, so even a
  // whole frame must leave the receiver waiting for its digit.
  TBoardLine unopened{clock};
  FrameReceiver receiver('1');
  EXPECT_FALSE(receiver.Poll(unopened));
  EXPECT_EQ(receiver.RxState(), RX_WAIT_START);
}

TEST_F(FrameReceiverLine, StartDigitIsTheInstrumentsOwn) {
  FrameReceiver spectrum('2');
  // The four ones would start a receiver built with '1'; here they are dropped, and only the text
  // after the "2" is kept.
  port->Feed("1111" "2" "AB");
  spectrum.Poll(line);
  EXPECT_EQ(spectrum.RxState(), RX_COLLECTING);
  EXPECT_EQ(spectrum.FrameText(), "AB");
}

}  // namespace
}  // namespace marlix
