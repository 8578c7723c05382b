// The transmit queue on its own: when an idle line starts, discarding, and the bound.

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

}  // namespace
}  // namespace marlix::board
