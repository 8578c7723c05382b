// The hex rows of the line's bytes both ways: where a row ends, what it shows, the time it
// carries, and the memory that the scrollback's limit bounds.

#include "hex_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_model.h"
#include "named_case.h"

namespace marlix {
namespace {

using test::CaseName;
using test::NamedCase;

constexpr auto kRx = TLineDirection::Received;
constexpr auto kTx = TLineDirection::Sent;

struct Piece {
  TLineDirection way;
  std::string bytes;
  uint32_t timeMs;
};

std::vector<std::string> RowsOf(const THexStore& store) {
  std::vector<std::string> rows;
  for (uint64_t r = store.FirstRow(); r < store.EndRow(); ++r) rows.push_back(THexStore::RowText(store.Row(r)));
  return rows;
}

struct RowCase : NamedCase {
  std::vector<Piece> pieces;
  std::vector<std::string> rows;
};

class HexRowTable : public ::testing::TestWithParam<RowCase> {};

TEST_P(HexRowTable, RowsEndAtSixteenBytesAndWhereTheWayChanges) {
  THexStore store(1 << 20);
  for (const Piece& p : GetParam().pieces) store.Add(p.way, p.bytes, p.timeMs);
  EXPECT_EQ(RowsOf(store), GetParam().rows);
}

const std::string k16 = "0123456789abcdef";

INSTANTIATE_TEST_SUITE_P(
    HexStore, HexRowTable,
    ::testing::Values(
        RowCase{{"Nothing"}, {}, {}},
        RowCase{{"ExactlySixteenBytesMakeOneRow"},
                {{kRx, k16, 1000}},
                {"00:00:01.000  00000000  RX  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef"}},
        RowCase{{"TheSeventeenthByteStartsARowWithItsOwnTime"},
                {{kRx, k16, 1000}, {kRx, "g", 2500}},
                {"00:00:01.000  00000000  RX  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef",
                 "00:00:02.500  00000010  RX  67                                                g"}},
        RowCase{{"AReadThatGoesOnARowKeepsTheTimeOfItsFirstByte"},
                {{kRx, "ab", 1000}, {kRx, "cd", 9000}},
                {"00:00:01.000  00000000  RX  61 62 63 64                                       abcd"}},
        RowCase{{"EachChangeOfWayStartsARow"},
                {{kTx, "l", 100}, {kRx, "l", 200}, {kTx, "s\r", 300}, {kRx, "s\r\n> ", 400}},
                {"00:00:00.100  00000000  TX  6c                                                l",
                 "00:00:00.200  00000001  RX  6c                                                l",
                 "00:00:00.300  00000002  TX  73 0d                                             s.",
                 "00:00:00.400  00000004  RX  73 0d 0a 3e 20                                    s..> "}},
        RowCase{{"NulAndFfAndControlsShowAsDots"},
                {{kTx, std::string("\0\xff\x7f\x1b ~", 6), 45296789}},
                {"12:34:56.789  00000000  TX  00 ff 7f 1b 20 7e                                 .... ~"}},
        RowCase{{"ALongReadIsCutIntoRows"},
                {{kRx, k16 + k16 + "xy", 0}},
                {"00:00:00.000  00000000  RX  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef",
                 "00:00:00.000  00000010  RX  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef",
                 "00:00:00.000  00000020  RX  78 79                                             xy"}}),
    CaseName());

TEST(HexStore, TheLimitDropsTheOldestRowsAQuarterAtATime) {
  THexStore store(64);
  for (int i = 0; i < 4; ++i) store.Add(kRx, k16, static_cast<uint32_t>(i));
  EXPECT_EQ(store.RowCount(), 4u);
  EXPECT_EQ(store.Bytes(), 64u);
  // One byte over: the oldest quarter (one row) goes, the row numbers and offsets stay.
  store.Add(kTx, "!", 9);
  EXPECT_EQ(store.Bytes(), 49u);
  ASSERT_EQ(store.FirstRow(), 1u);
  EXPECT_EQ(store.Row(1).Offset, 16u);
  EXPECT_EQ(store.Row(1).TimeMs, 1u);
  EXPECT_EQ(store.Row(4).Direction, kTx);
  EXPECT_EQ(store.Row(4).Bytes, "!");
  // Short rows of alternating ways count by their bytes, and whole rows go.
  for (int i = 0; i < 40; ++i) store.Add(i % 2 ? kRx : kTx, "ab", 0);
  EXPECT_LE(store.Bytes(), 64u);
  EXPECT_EQ(store.Row(store.FirstRow()).Bytes, "ab");
  EXPECT_EQ(store.Row(store.EndRow() - 1).Bytes, "ab");
  EXPECT_EQ(store.Row(store.EndRow() - 1).Offset, 16u * 4 + 1 + 78u);
  // A smaller limit drops at once.
  store.SetLimit(16);
  EXPECT_LE(store.Bytes(), 16u);
  store.Clear();
  EXPECT_EQ(store.RowCount(), 0u);
  store.Add(kRx, "z", 0);
  EXPECT_EQ(store.Row(store.FirstRow()).Offset, 16u * 4 + 1 + 80u) << "offsets go on after a clear";
}

TEST(HexStore, AnOffsetPast32BitsIsNotCutShort) {
  const std::string row = THexStore::RowText(THexRow{0x123456789ull, 0, kRx, "A"});
  EXPECT_EQ(row.substr(THexStore::kOffsetColumn, 10), "123456789 ");
}

TEST(ConsoleModelHex, KeepsEveryByteAsReceivedAndAsSentWithinTheLimit) {
  TConsoleModel model;
  uint32_t now = 5000;
  model.SetClock([&] { return now; });
  int told = 0;
  model.OnHexChange([&] { ++told; });
  // Typed "l": the text shows it, the echo is dropped from the text but not from the hex rows;
  // a lone Backspace that is never shown is there too.
  model.TypeChar('l');
  const uint8_t typed = 'l';
  model.Sent({&typed, 1});
  now = 5010;
  model.Receive("l\r\n> ");
  model.Receive("\b");
  EXPECT_EQ(model.Text(), "l\r\n> ");
  ASSERT_EQ(model.Hex().RowCount(), 2u);
  EXPECT_EQ(model.Hex().Row(0).Bytes, "l");
  EXPECT_EQ(model.Hex().Row(0).Direction, kTx);
  EXPECT_EQ(model.Hex().Row(0).TimeMs, 5000u);
  EXPECT_EQ(model.Hex().Row(1).Bytes, "l\r\n> \b");
  EXPECT_EQ(model.Hex().Row(1).TimeMs, 5010u);
  EXPECT_EQ(told, 3);
  // The hex rows hold what the text may: a full scrollback's worth, no more.
  model.SetTextLimit(100000);
  const std::string block(TConsoleModel::kMaxReception, 'x');
  for (int i = 0; i < 60; ++i) model.Receive(block);
  EXPECT_LE(model.Hex().Bytes(), model.TextLength());
  EXPECT_GE(model.Hex().Bytes(), model.TextLength() - model.TrimStep() - TConsoleModel::kMaxReception);
  model.Clear();
  EXPECT_EQ(model.Hex().RowCount(), 0u);
}

}  // namespace
}  // namespace marlix
