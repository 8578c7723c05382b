// The instrument programs' text: command lines collected byte by byte, and the frame encoding.

#include "instrument_line.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlix::board {
namespace {

using Line = std::vector<uint16_t>;

struct ReaderCase : marlix::test::NamedCase {
  // Four digits make a field, so 5 completes a line at the 20th digit after "P" and 4 at the 16th.
  // The same sixteen digits are therefore a whole line for one reader and an unfinished one for
  // the other.
  size_t fieldCount;
  std::string input;
  // Empty where the input must complete nothing.
  std::vector<Line> lines;  // the lines completed, in order
};

class LineReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(LineReader, CompletesExactlyTheseLines) {
  const ReaderCase& c = GetParam();
  // One reader takes the whole input, so what an earlier byte leaves behind, such as a
  // half-collected line, carries into the next.
  InstrumentLineReader reader(c.fieldCount);
  std::vector<Line> lines;
  for (const char byte : c.input) {
    // A result comes only with the byte that completes a line. The cast keeps 0xFF at 255 where
    // char is signed, and only the first fieldCount entries are compared.
    if (const auto fields = reader.Take(static_cast<unsigned char>(byte)))
      lines.emplace_back(fields->begin(), fields->begin() + static_cast<std::ptrdiff_t>(c.fieldCount));
  }
  // Comparing the whole list also catches a line too many, or two in the wrong order.
  EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Instrument, LineReader,
    ::testing::Values(
        ReaderCase{"ScopeInitialLine", 5, "P00000001000940250001", {{0, 1, 9, 0x4025, 1}}},
        ReaderCase{"LetterOIsNoDigit", 5, "Pfc18000127Of40370001", {}},
        ReaderCase{"LowerCaseDigits", 5, "Pfc180001270f40370001", {{0xFC18, 1, 0x270F, 0x4037, 1}}},
        ReaderCase{"GeneratorLine", 4, "P4000400000020000", {{0x4000, 0x4000, 2, 0}}},
        ReaderCase{"GeneratorLineIsNoScopeLine", 5, "P4000400000020000", {}},
        ReaderCase{"PartialLine", 5, "P0000000100094025000", {}},
        ReaderCase{"PRestartsALine", 5, "P0000P00000001000940250001", {{0, 1, 9, 0x4025, 1}}},
        ReaderCase{"PAtTheVeryEnd", 5, "P000000010009402500P1", {}},
        ReaderCase{"GarbageDropsTheLine", 5, "P00000001000X40250001", {}},
        ReaderCase{"LineEndDropsTheLine", 5, "P0000\r\n0001000940250001", {}},
        ReaderCase{"LowerCasePIsNoStart", 5, "p00000001000940250001", {}},
        ReaderCase{"BytesOutsideALineIgnored", 5, "xyz\r\n0123\xff" "P00000001000940250001Q99", {{0, 1, 9, 0x4025, 1}}},
        ReaderCase{"DigitAfterTheLineIgnored", 5, "P000000010009402500011", {{0, 1, 9, 0x4025, 1}}},
        ReaderCase{"TwoLinesBackToBack", 5, "P00000001000940250001PFFFF0000270F40180000",
                   {{0, 1, 9, 0x4025, 1}, {0xFFFF, 0, 0x270F, 0x4018, 0}}},
        ReaderCase{"NulInsideDropsTheLine", 5, std::string("P0000\0" "0001000940250001", 21), {}}),
    marlix::test::CaseName());

TEST(Instrument, FrameEncodingIsFourUpperCaseDigitsEachThenQ) {
  const std::vector<int16_t> values = {0, 1, -1, 32767, -32768, 0x1234, -1000, 0xABC};
  // Negative values appear as their 16-bit two's complement: -1000 is 65536 - 1000 = 64536, or
  // FC18.
  EXPECT_EQ(EncodeInstrumentFrame(values), "00000001FFFF7FFF80001234FC180ABCQ");
  EXPECT_EQ(EncodeInstrumentFrame({}), "Q");
}

}  // namespace
}  // namespace marlix::board
