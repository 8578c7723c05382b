// The transmit queue on its own: when an idle line starts, discarding, and the bound.

#include "named_case.h"
#include "uart_transmitter.h"

#include <gtest/gtest.h>

#include <string>

namespace marlix::board {
namespace {

using namespace std::chrono_literals;

constexpr BoardTime kChar1200{8333333};  // 10 bits at 1200 baud, first character

TEST(UartTransmitter, IdleLineStartsWhenTheByteIsQueued) {
  UartTransmitter tx({1200, 8, 0, 0});
  std::string wire;
  tx.Queue("a", 0ms);
  tx.Release(1s, wire);
  ASSERT_EQ(wire, "a");
  // Long after the line went quiet, a byte takes one character time from the moment it is
  // queued, not from when the line was last busy.
  tx.Queue("b", 5s);
  EXPECT_EQ(tx.NextDue(), 5s + BoardTime(8333333));
  EXPECT_EQ(tx.Release(5s + BoardTime(8333332), wire), 0u);
  EXPECT_EQ(tx.Release(5s + BoardTime(8333333), wire), 1u);
  EXPECT_EQ(wire, "ab");
  EXPECT_FALSE(tx.NextDue());
}

TEST(UartTransmitter, DiscardKeepsOnlyTheCharacterOnTheWire) {
  UartTransmitter tx({1200, 8, 0, 0});
  std::string wire;
  tx.Queue("0123456789", 0ms);
  tx.Release(kChar1200 * 3 + 1ms, wire);  // "012" have left, "3" is on the wire
  ASSERT_EQ(wire, "012");
  tx.DiscardPending();
  EXPECT_EQ(tx.Queued(), 1u);
  tx.Release(10s, wire);
  EXPECT_EQ(wire, "0123");
  EXPECT_EQ(tx.Dropped(), 0u) << "discarded output is not an overflow";
}

TEST(UartTransmitter, QueueHoldsItsCapacityAndNoMore) {
  UartTransmitter tx;
  EXPECT_EQ(tx.Queue(std::string(UartTransmitter::kCapacity - 1, 'x'), 0ms), UartTransmitter::kCapacity - 1);
  EXPECT_EQ(tx.Queue("yz", 0ms), 1u);
  EXPECT_EQ(tx.Queue("w", 0ms), 0u);
  EXPECT_EQ(tx.Queued(), UartTransmitter::kCapacity);
  EXPECT_EQ(tx.Dropped(), 2u);
  std::string wire;
  tx.Release(100s, wire);
  EXPECT_EQ(wire, std::string(UartTransmitter::kCapacity - 1, 'x') + "y");
}

TEST(UartTransmitter, IgnoresInvalidSettings) {
  UartTransmitter tx({0, 8, 0, 0});
  EXPECT_EQ(tx.Settings(), LineSettings{}) << "an invalid start keeps the power-on 9600 8N1";
  tx.SetSettings({2400, 7, 1, 2});
  tx.SetSettings({2400, 9, 1, 2});
  EXPECT_EQ(tx.Settings(), (LineSettings{2400, 7, 1, 2}));
}

struct RoomCase : marlix::test::NamedCase {
  LineSettings settings;
  size_t queued;  // bytes queued at time 0
  size_t wanted;  // bytes to queue whole
};

class TransmitterRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(TransmitterRoom, RoomComesNeitherEarlyNorLate) {
  const RoomCase& c = GetParam();
  UartTransmitter tx(c.settings);
  tx.Queue(std::string(c.queued, 'q'), 0ms);
  const std::optional<BoardTime> at = tx.WhenRoomFor(c.wanted, 0ms);
  ASSERT_TRUE(at);
  const auto roomAfterRelease = [&](BoardTime now) {
    UartTransmitter copy = tx;
    std::string wire;
    copy.Release(now, wire);
    return UartTransmitter::kCapacity - copy.Queued();
  };
  EXPECT_GE(roomAfterRelease(*at), c.wanted);
  const size_t room = UartTransmitter::kCapacity - c.queued;
  if (c.wanted <= room) {
    EXPECT_EQ(*at, 0ms);
  } else {
    // Rounding each character time up may make it late by a nanosecond a character, no more.
    const BoardTime slack{static_cast<int64_t>(c.wanted - room)};
    EXPECT_LT(roomAfterRelease(*at - slack - 1ns), c.wanted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    UartTransmitter, TransmitterRoom,
    ::testing::Values(RoomCase{"FitsAtOnce", {9600, 8, 0, 0}, 2047, 2049},
                      RoomCase{"OneMustLeave", {9600, 8, 0, 0}, 2048, 2049},
                      RoomCase{"HalfTheQueueMustLeave", {9600, 8, 0, 0}, 4096, 2049},
                      RoomCase{"AllMustLeave", {1200, 7, 2, 2}, 4096, 4096},
                      RoomCase{"FractionalCharacterTime", {115200, 8, 0, 1}, 4000, 3000}),
    marlix::test::CaseName());

TEST(UartTransmitter, NeverRoomForMoreThanTheQueueHolds) {
  UartTransmitter tx;
  EXPECT_FALSE(tx.WhenRoomFor(UartTransmitter::kCapacity + 1, 0ms));
  EXPECT_EQ(tx.WhenRoomFor(UartTransmitter::kCapacity, 3s), 3s);
}

}  // namespace
}  // namespace marlix::board
