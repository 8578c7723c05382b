// The terminal decoding: bytes as the board sends them, and the lines with their styles that
// they show as, decoded all at once and a byte at a time.

#include "terminal_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "line_store.h"
#include "named_case.h"

namespace marlix {
namespace {

// Feeds raw terminal bytes into a TLineStore and checks what it then shows, from the decoded lines
// and styles to byte and cell positions, trims, edits, line times and searches. Bytes go in
// through Replace, and Lines reads the stored cells back through Rendered, StyleName, ColorName
// and this encoder, so that a whole screen compares as plain strings such as "{b f1}red{} plain".
// Each test builds its own store, so the tests share nothing but constant input strings and can
// run in any order.
std::string Utf8(std::u32string_view chars) {
  std::string out;
  for (const char32_t c : chars) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Shifts bind tighter than & and |, so this is 0xC0 | (c >> 6). U+00E9 gives C3 here and A9
      // from its low six bits.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes carry 3, 6, 6 and 6 bits: U+1F600 becomes F0 9F 98 80.
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Tells the two kinds of colour apart by the top byte, so a palette number and a 24-bit colour
// with the same low bits get different names.
std::string ColorName(uint32_t color) {
  char text[16];
  // Masking off the top byte keeps the text at six hex digits: red 1, green 2, blue 3 gives
  // "#010203". The other branch keeps one byte, a number from 0 to 255, so both fit in the buffer
  // with room to spare.
  if ((color & 0xFF000000) == TCellStyle::kRgb) std::snprintf(text, sizeof text, "#%06x", color & 0xFFFFFF);
  else std::snprintf(text, sizeof text, "%u", color & 0xFF);
  return text;
}

// A style as a few letters: b bold, d dim, i italic, u underline, r reverse, c control,
// fN / f#rrggbb the text colour, gN / g#rrggbb the background.
std::string StyleName(const TCellStyle& s) {
  std::string out;
  // Puts a space before a part only when something already stands there, so the default style
  // yields an empty string and Rendered shows a return to it as "{}".
  const auto add = [&](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  if (s.Flags & TCellStyle::kBold) add("b");
  if (s.Flags & TCellStyle::kDim) add("d");
  if (s.Flags & TCellStyle::kItalic) add("i");
  if (s.Flags & TCellStyle::kUnderline) add("u");
  if (s.Flags & TCellStyle::kReverse) add("r");
  if (s.Flags & TCellStyle::kControl) add("c");
  // A default colour is left out rather than named, so "{b}" also asserts that neither colour is
  // set.
  if (s.Fg != TCellStyle::kDefaultColor) add("f" + ColorName(s.Fg));
  if (s.Bg != TCellStyle::kDefaultColor) add("g" + ColorName(s.Bg));
  return out;
}

// A line as its text, each change of style marked {style}; a line all in the default style
// is its text alone.
std::string Rendered(const TScreenLine& line) {
  std::string out;
  // Starts from the default style anew for each line. A colour carried over from the line before
  // is therefore marked again, as in "{f2}green" followed by "{f2}still{}.".
  TCellStyle current;
  for (size_t i = 0; i < line.Chars.size(); ++i) {
    // Chars and Styles are read with the same index, so a line must hold one style for each
    // character.
    if (!(line.Styles[i] == current)) {
      current = line.Styles[i];
      out += "{" + StyleName(current) + "}";
    }
    out += Utf8(std::u32string_view(&line.Chars[i], 1));
  }
  return out;
}

// Counts from FirstLine, not from zero, because trimming drops lines from the front while the rest
// keep their numbers. EndLine is one past the last line.
std::vector<std::string> Lines(const TLineStore& store) {
  std::vector<std::string> lines;
  for (uint64_t n = store.FirstLine(); n < store.EndLine(); ++n) lines.push_back(Rendered(store.Line(n)));
  return lines;
}

struct DecodeCase : test::NamedCase {
  std::string bytes;
  std::vector<std::string> lines;  // every line, the last (still open) one included
  // Comes last with a default, so only the Latin-1 cases have to name a charset.
  TCharset charset = TCharset::Utf8;
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

// Chunk boundaries must not matter: the same bytes have to show the same lines however they are
// split between calls to Replace.
TEST_P(DecodeTable, BytesShowAsTheseLines) {
  const DecodeCase& c = GetParam();
  TLineStore whole(c.charset);
  // An empty range at offset 0 of an empty store makes Replace a plain insertion.
  whole.Replace(0, 0, c.bytes);
  EXPECT_EQ(Lines(whole), c.lines) << "all at once";
  TLineStore piecewise(c.charset);
  // Appends at the current end each time, which cuts every multi-byte character and escape
  // sequence at every point inside it. The explicit length passes the byte as a view of one, with
  // no terminator needed.
  for (const char byte : c.bytes) piecewise.Replace(piecewise.Text().size(), piecewise.Text().size(), {&byte, 1});
  EXPECT_EQ(Lines(piecewise), c.lines) << "a byte at a time";
  // The cell count has its own accessor, which must agree with the characters the line returns.
  for (uint64_t n = whole.FirstLine(); n < whole.EndLine(); ++n)
    EXPECT_EQ(whole.Cells(n), whole.Line(n).Chars.size()) << "line " << n;
}

// Exactly as many characters as one line holds. One more byte of text opens the next line, while a
// line break right behind it must not add an empty one.
const std::string k2048(TTerminalDecoder::kMaxColumns, 'x');

// Overwriting cases follow the cursor. In "abcdef\rabc\x1b[1K" it ends at column 3, and the erase
// blanks columns 0 to 3 inclusive, leaving four spaces and "ef". A tab from column 1 moves to
// column 8, seven cells on. Byte 82 left over from a broken sequence shows as M-^B, since 82 less
// 80 is 02. Latin-1 handles line ends differently: a lone CR breaks the line there and "\n\r"
// makes two breaks, not one. Literals such as "a\x9B" "b" are split because a hex escape would
// swallow the following b.
INSTANTIATE_TEST_SUITE_P(
    Console, DecodeTable,
    ::testing::Values(
        DecodeCase{"Utf8", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", {"h\u00e9llo \u20ac \U0001F600"}},
        DecodeCase{"InvalidBytesShowAsLatin1", "a\xE9t\xE9 \xFF", {"a\u00e9t\u00e9 \u00ff"}},
        DecodeCase{"ASequenceCutShortShowsItsBytes", "\xE2\x82x", {"\u00e2{c}M-^B{}x"}},
        DecodeCase{"OverlongIsNoUtf8", "\xC0\xAF", {"\u00c0\u00af"}},
        DecodeCase{"SurrogateIsNoUtf8", "\xED\xA0\x80", {"\u00ed\u00a0{c}M-^@"}},
        DecodeCase{"ALoneContinuationByteShows", "a\x9B" "b", {"a{c}M-^[{}b"}},
        DecodeCase{"C1InUtf8ShowsAsItsNotation", "\xC2\x85", {"{c}M-^E"}},
        DecodeCase{"CrOverwritesFromTheStart", "12345\rab", {"ab345"}},
        DecodeCase{"AProgressCounterStaysOneLine", "10%\r20%\r30%\r\n", {"30%", ""}},
        DecodeCase{"EveryKindOfLineEndIsOneBreak", "a\r\nb\nc\n\rd", {"a", "b", "c", "d"}},
        DecodeCase{"BackspaceMovesLeft", "abc\b\bX", {"aXc"}},
        DecodeCase{"BackspaceStopsAtTheStart", "\b\bX", {"X"}},
        DecodeCase{"TabGoesToTheNextMultipleOfEight", "a\tb\r\n12345678\tc", {"a       b", "12345678        c"}},
        DecodeCase{"TabOverTextKeepsIt", "abcdefghij\r\tX", {"abcdefghXj"}},
        DecodeCase{"BoldAndAColourThenReset", "\x1b[1;31mred\x1b[0m plain", {"{b f1}red{} plain"}},
        DecodeCase{"EmptySgrResets", "\x1b[4mu\x1b[mx", {"{u}u{}x"}},
        DecodeCase{"BrightColours", "\x1b[92;103mb", {"{f10 g11}b"}},
        DecodeCase{"Colours256And24Bit", "\x1b[38;5;208mo\x1b[48;2;1;2;3mx", {"{f208}o{f208 g#010203}x"}},
        DecodeCase{"ColonForms", "\x1b[38:2::10:20:30ma\x1b[48:5:17mb\x1b[4:0mc", {"{f#0a141e}a{f#0a141e g17}bc"}},
        DecodeCase{"FlagsOnAndOff", "\x1b[2;3;4;7mx\x1b[22;23;24;27my\x1b[1;2m\x1b[22mz", {"{d i u r}x{}yz"}},
        DecodeCase{"DefaultColoursOnly", "\x1b[31;44ma\x1b[39mb\x1b[49mc", {"{f1 g4}a{g4}b{}c"}},
        DecodeCase{"AStyleGoesOnInTheNextLine", "\x1b[32mgreen\r\nstill\x1b[m.", {"{f2}green", "{f2}still{}."}},
        DecodeCase{"EraseToTheEnd", "abcdef\rab\x1b[K", {"ab"}},
        DecodeCase{"EraseToTheEndAtTheStart", "abcdef\r\x1b[0Kxy", {"xy"}},
        DecodeCase{"EraseToTheCursor", "abcdef\rabc\x1b[1K", {"    ef"}},
        DecodeCase{"EraseTheLine", "abc\x1b[2Kx", {"   x"}},
        DecodeCase{"ClearScreenEndsTheLine", "one\r\ntwo\x1b[2Jthree", {"one", "two", "three"}},
        DecodeCase{"HomeOnAnEmptyLineAddsNone", "one\r\n\x1b[H\x1b[2Jtwo", {"one", "two"}},
        DecodeCase{"CursorElsewhereIsConsumed", "a\x1b[5;10Hb\x1b[3Jc", {"ab", "c"}},
        DecodeCase{"OtherSequencesAreConsumed", "a\x1b[?25lb\x1b]0;title\x07" "c\x1b(Bd\x1b=e\x1b[5Af\x1bP1$r\x1b\\g",
                   {"abcdefg"}},
        DecodeCase{"StringEndedByST", "a\x1b]2;t\x1b\\b", {"ab"}},
        DecodeCase{"CancelEndsASequence", "a\x1b[3\x18" "5m", {"a5m"}},
        DecodeCase{"ALineEndEndsASequence", "a\x1b[31\nb\x1b]0;x\r\nc", {"a", "b", "c"}},
        DecodeCase{"ControlsShowDimInCaretNotation", "a\x07" "b\x7F\x01\x1a", {"a{c}^G{}b{c}^?^A^Z"}},
        DecodeCase{"ResetStartsANewScreen", "\x1b[31mab\x1b" "cd", {"{f1}ab", "d"}},
        DecodeCase{"ALongLineGoesOnInTheNext", k2048 + "tail", {k2048, "tail"}},
        DecodeCase{"AFullLineAndItsBreakAreOneLine", k2048 + "\r\nnext", {k2048, "next"}},
        DecodeCase{"Latin1ShowsEveryByte", "\xC3\xA9\x1b[1m\x01\b\x7f\x85", {"\u00c3\u00a9\u241b[1m\u2401\u2408\u2421\ufffd"},
                   TCharset::Latin1},
        DecodeCase{"Latin1LineBreaksAsBefore", "a\rb\nc\r\nd\n\re", {"a", "b", "c", "d", "", "e"}, TCharset::Latin1},
        DecodeCase{"Latin1TabGoesToTheNextMultipleOfEight", "a\tb", {"a       b"}, TCharset::Latin1}),
    test::CaseName());

// The store of lines: where a byte shows and what shows at a cell, trims and edits, new
// screens, the search of the shown text and the shown text itself.

// Line 0 "abcd" with "cd" bold, line 1 "xy345" (a CR went back over "12"), line 2 "last".
const std::string kMixed = "ab\x1b[1mcd\r\n12345\rxy\r\nlast";

// Offsets into kMixed: "ab" is 0 and 1, the bold sequence 2 to 5, "cd" 6 and 7, the break 8 and 9,
// "12345" 10 to 14, the CR 15, "xy" 16 and 17, the next break 18 and 19, "last" 20 to 23, and the
// end 24.
TEST(LineStore, EveryByteHasItsCellAndEveryCellItsByte) {
  TLineStore store;
  store.Replace(0, 0, kMixed);
  struct Case {
    size_t pos;
    TCellPos cell;
  };
  // Where the cursor stood when each byte came.
  const Case cellOf[] = {{0, {0, 0}},  {2, {0, 2}},  {6, {0, 2}},  {7, {0, 3}},  {8, {0, 4}}, {10, {1, 0}},
                         {14, {1, 4}}, {16, {1, 0}}, {17, {1, 1}}, {20, {2, 0}}, {24, {2, 4}}};
  // Several bytes may share a cell: the escape at 2 and the "c" at 6 both stand at column 2,
  // because the sequence moves nothing.
  for (const Case& c : cellOf) EXPECT_EQ(store.CellOf(c.pos), c.cell) << "byte " << c.pos;
  // The byte that last wrote each cell; behind the text, the end of what the line shows.
  const Case posOf[] = {{0, {0, 0}},  {6, {0, 2}},  {7, {0, 3}},  {8, {0, 4}},  {16, {1, 0}},
                        {12, {1, 2}}, {18, {1, 5}}, {24, {2, 9}}, {24, {7, 0}}};
  // The reverse direction must choose one byte. Cell 1:0 was written by "1" at 10 and then by "x"
  // at 16, so 16 wins, while 1:2 still belongs to "3" at 12. A cell below the last line gives the
  // end of the text, 24.
  for (const Case& c : posOf) EXPECT_EQ(store.PosOf(c.cell), c.pos) << c.cell.Line << ":" << c.cell.Column;
  // Going from cell to byte and back must return the same cell. The opposite trip need not hold,
  // since overwritten bytes and escapes own no cell.
  for (uint64_t line = 0; line < store.EndLine(); ++line)
    for (uint32_t col = 0; col < store.Cells(line); ++col)
      EXPECT_EQ(store.CellOf(store.PosOf({line, col})), (TCellPos{line, col})) << line << ":" << col;
  // The end cell is exclusive, so column 2 of the last line yields "la". Lines are joined by a
  // single "\n", whatever break the bytes had.
  EXPECT_EQ(store.ShownText({0, 1}, {2, 2}), "bcd\nxy345\nla");
  EXPECT_EQ(store.Widest(), 5u);
  // A break counts as one character and the last line has none, which makes 15.
  EXPECT_EQ(store.ShownLength(), 4u + 1 + 5 + 1 + 4);
}

// The colour sequence itself is cut away by the first trim, yet the remaining lines must stay red,
// so the store has to remember the style in force at the cut.
TEST(LineStore, TrimmingKeepsTheLinesBehindTheCutAndTheStyleAtIt) {
  TLineStore store;
  store.Replace(0, 0, "\x1b[31mabcdef\r\nnext\r\nlast");
  // Five bytes of escape sequence plus two letters.
  store.Trim(7);  // through "ab"
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"{f1}cdef", "{f1}next", "{f1}last"}));
  // A cut inside a line keeps that line and its number; the first number moves on only when whole
  // lines go.
  EXPECT_EQ(store.FirstLine(), 0u);
  store.Trim(8);  // "cdef\r\n" and "ne"
  EXPECT_EQ(store.FirstLine(), 1u) << "the numbers of the lines that stay stay";
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"{f1}xt", "{f1}last"}));
  // Four bytes for "xt" and its break, then two of "last".
  store.Trim(6);  // into the last line
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"{f1}st"}));
  EXPECT_EQ(store.FirstLine(), 2u);
  store.Trim(2);
  EXPECT_EQ(store.Text(), "");
  // Even with no text left, the remembered style applies to what arrives next.
  store.Replace(0, 0, "on");
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"{f1}on"})) << "the board's colour goes on";
}

TEST(LineStore, AnEditDecodesAgainFromItsLine) {
  struct Case {
    const char* name;
    std::string text;
    // A half-open byte range: equal values insert, and an empty replacement deletes.
    size_t start, end;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Offsets count raw bytes, escapes included: 0 to 4 in RemovesAStyle covers the whole bold
  // sequence. That case also needs the following line decoded again, because "cd" had inherited
  // the bold.
  const Case cases[] = {
      {"JoinsTwoLines", "ab\r\ncd\r\nef", 2, 4, "", {"abcd", "ef"}},
      {"SplitsALine", "abcd\r\nef", 1, 1, "\r\nX", {"a", "Xbcd", "ef"}},
      {"RemovesAStyle", "\x1b[1mab\r\ncd", 0, 4, "", {"ab", "cd"}},
      {"TheLastByte", "ab\r\ncd", 5, 6, "", {"ab", "c"}},
      {"BeforeALineStart", "ab\r\ncd", 4, 4, "\x1b[4m", {"ab", "{u}cd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLineStore store;
    store.Replace(0, 0, c.text);
    store.Replace(c.start, c.end, c.bytes);
    EXPECT_EQ(Lines(store), c.lines);
    // Decoding the edited text from scratch must match the edited store, so no stale style or line
    // boundary may survive an edit.
    TLineStore fresh;
    fresh.Replace(0, 0, store.Text());
    EXPECT_EQ(Lines(fresh), c.lines) << "as if it had come so";
  }
}

TEST(LineStore, ANewScreenStartsAtTheLineBehindTheClear) {
  TLineStore store;
  store.Replace(0, 0, "a\r\nb\x1b[2Jc\r\nd");
  EXPECT_EQ(store.ScreenTop(), 2u);
  store.Replace(store.Text().size(), store.Text().size(), "\r\n\x1b[H");
  EXPECT_EQ(store.ScreenTop(), 4u) << "home on an empty line starts the screen there";
  store.Trim(store.Text().size() - 2);
  EXPECT_EQ(store.ScreenTop(), store.FirstLine());
}

// Switching there and back gives the first result again, which works only if the store keeps the
// raw bytes: under UTF-8 the "a" is overwritten and no longer shown, yet Latin-1 brings it back as
// a line.
TEST(LineStore, TheCharsetDecodesTheTextAgain) {
  TLineStore store;
  store.Replace(0, 0, "a\rb\x1b[1m\xC3\xA9");
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"b{b}\u00e9"}));
  store.SetCharset(TCharset::Latin1);
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"a", "b\u241b[1m\u00c3\u00a9"}));
  store.SetCharset(TCharset::Utf8);
  EXPECT_EQ(Lines(store), (std::vector<std::string>{"b{b}\u00e9"}));
}

TEST(LineStore, TheTimeOfALineIsWhenItsFirstByteCame) {
  TLineStore store;
  uint32_t now = 1000;
  // Captures by reference, so each later assignment to now moves the store's clock.
  store.SetClock([&] { return now; });
  store.Replace(0, 0, "one\r\n");
  now = 2000;
  store.Replace(store.Text().size(), store.Text().size(), "two\r\nthree");
  EXPECT_EQ(store.TimeMs(0), 1000u);
  EXPECT_EQ(store.TimeMs(1), 2000u) << "not when the line before it ended";
  EXPECT_EQ(store.TimeMs(2), 2000u);
  now = 3000;
  // Deletes the "o" while the clock reads 3000; decoding again must not stamp the lines anew.
  store.Replace(0, 1, {});  // an edit keeps the times
  EXPECT_EQ(store.TimeMs(1), 2000u);
}

struct FindCase : test::NamedCase {
  std::u32string what;
  // In the cases below, the first flag asks for matching case and the second for whole words;
  // empty braces ask for neither.
  TShownSearch how;
  TCellPos from;
  // A downward search may match at the starting cell itself, while an upward one takes only
  // matches that start before it.
  bool down;
  std::optional<TCellPos> found;
};

class ShownFindTable : public ::testing::TestWithParam<FindCase> {};

// Line 0 plain, line 1 "marlix> run" with "mar" bold (the match runs through the style),
// line 2 plain.
const std::string kFindText = "Marlix> dir\r\n\x1b[1mmar\x1b[0mlix> run\r\nMARLIX_X marlix \xC3\x89t\xC3\xA9";

TEST_P(ShownFindTable, FindsWhatIsShown) {
  const FindCase& c = GetParam();
  TLineStore store;
  store.Replace(0, 0, kFindText);
  EXPECT_EQ(store.Find(c.what, c.how, c.from, c.down), c.found);
}

// Neither direction wraps: down from 2:10 and up from 0:0 find nothing although matches lie
// elsewhere. The whole-word search from 1:1 passes over "MARLIX_X" at 2:0, since the underscore
// continues the word, and stops at 2:9. Columns count characters, not bytes, which puts the
// accented word at 2:16.
INSTANTIATE_TEST_SUITE_P(
    Console, ShownFindTable,
    ::testing::Values(FindCase{"DownFromTheStart", U"marlix", {}, {0, 0}, true, TCellPos{0, 0}},
                      FindCase{"DownThroughAStyle", U"marlix", {}, {0, 1}, true, TCellPos{1, 0}},
                      FindCase{"DownFromTheLastMatch", U"marlix", {}, {2, 10}, true, std::nullopt},
                      FindCase{"MatchCase", U"MARLIX", {true, false}, {0, 0}, true, TCellPos{2, 0}},
                      FindCase{"WholeWordSkipsAPart", U"marlix", {false, true}, {1, 1}, true, TCellPos{2, 9}},
                      FindCase{"UpBeforeTheCell", U"marlix", {}, {2, 9}, false, TCellPos{2, 0}},
                      FindCase{"UpToAnEarlierLine", U"marlix", {}, {2, 0}, false, TCellPos{1, 0}},
                      FindCase{"UpBeforeTheFirst", U"marlix", {}, {0, 0}, false, std::nullopt},
                      FindCase{"CaseFoldedAccents", U"\u00e9t\u00e9", {}, {0, 0}, true, TCellPos{2, 16}},
                      FindCase{"NotThere", U"zzz", {}, {0, 0}, true, std::nullopt},
                      FindCase{"EmptyFindsNothing", U"", {}, {0, 0}, true, std::nullopt}),
    test::CaseName());

}  // namespace
}  // namespace marlix
