// The console model: the receive step (trimming, echo, Backspace), typing, the user's edits and
// the search.

#include "console_model.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>


namespace marlix {
namespace {

// A text of the given length whose bytes tell where they stood: dropping bytes from the start
// leaves a text that starts with a known byte.
std::string Numbered(size_t length) {
  std::string text(length, ' ');
  // The i / 26 shifts the pattern by one letter in each row of 26, so a text cut by a multiple of
  // 26 still looks different: byte 0 is 'A', byte 26 is 'B'. The pattern repeats only after 676
  // bytes, and 2048 is no multiple of that. Only capital letters come out, so no control character
  // or line break disturbs a test.
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
  return text;
}

// Keeps a model together with the list of changes it reports, so that a test can check the
// resulting text and also the steps that led to it.
class ConsoleModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.OnChange([this](const TConsoleChange& change) { changes.push_back(change); });
  }

  // Loads a text without going through the echo handling.
  void Load(const std::string& text, size_t caret) {
    // The text goes in by pieces of at most 4000 bytes. One of more than 8192 bytes would be
    // trimmed on the way and fail the comparison below.
    model.Receive(text.substr(0, 4000));
    for (size_t at = 4000; at < text.size(); at += 4000) model.Receive(text.substr(at, 4000));
    // A failed ASSERT leaves only this helper, not the test that called it; the caret is then not
    // placed and the changes are not cleared.
    ASSERT_EQ(model.Text(), text);
    model.SetSelection(caret, caret);
    // Forgets the changes of the loading itself, so that Trims counts only what the test does
    // afterwards.
    changes.clear();
  }
  int Trims() const {
    int n = 0;
    // A trim is known by its shape: exactly kTrimStep bytes removed from the start and nothing put
    // in. kTrimStep is the default limit's step, so trims under another limit are not counted
    // here.
    for (const auto& c : changes) n += c.Start == 0 && c.End == TConsoleModel::kTrimStep && c.Bytes.empty();
    return n;
  }

  TConsoleModel model;
  std::vector<TConsoleChange> changes;
};

struct ReceiveCase : test::NamedCase {
  size_t length;        // console text before the reception; the caret stands at 5
  int16_t echoPending;  // before
  std::string bytes;    // the reception
  int trims;            // trimming steps expected
  std::string appended; // what goes onto the end of the text
  int16_t echoAfter;
  // Counted in the text after trimming. The caret stays at 5 when nothing is trimmed; when the
  // trim takes its place away, it is the new length.
  size_t caretAfter;
};

// The fixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReceiveTable : public ConsoleModelTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveTable, TrimsDropsEchoAndAppendsAtTheEnd) {
  const ReceiveCase& c = GetParam();
  const std::string before = Numbered(c.length);
  Load(before, 5);
  // Set after Load, since the receptions made by Load would otherwise use up the pending echo and
  // lose a byte of the text.
  model.SetEchoPending(c.echoPending);

  model.Receive(c.bytes);

  // Trimming takes whole steps from the front and the reception goes behind what is left: 8185
  // bytes less one step of 2048 are 6137, and ten more make 6147.
  const std::string expected = before.substr(static_cast<size_t>(c.trims) * TConsoleModel::kTrimStep) + c.appended;
  EXPECT_EQ(Trims(), c.trims);
  EXPECT_EQ(model.Length(), expected.size());
  EXPECT_EQ(model.Text(), expected);
  EXPECT_EQ(model.EchoPending(), c.echoAfter);
  EXPECT_EQ(model.Caret(), c.caretAfter);
  EXPECT_FALSE(model.HasSelection());
}

const std::string k10 = "0123456789";
// The last byte differs from the others, so a reception that lost its end would show.
const std::string k4000 = std::string(3999, 'r') + "!";

INSTANTIATE_TEST_SUITE_P(
    Console, ReceiveTable,
    ::testing::Values(
        // 8185 + 10 is more than 8192: one step to 6137, then the append. The caret stood in
        // the trimmed bytes, so it goes to the end.
        ReceiveCase{"TenBytesAt8185TrimOnce", 8185, 0, k10, 1, k10, 0, 6147},
        // 8000 + 4000: to 5952, still more than 8192, to 3904; then the append.
        ReceiveCase{"FourThousandAt8000TrimTwice", 8000, 0, k4000, 2, k4000, 0, 7904},
        // Exactly 8192 is not more than 8192: no trim, and the caret stays where it was.
        ReceiveCase{"ExactlyTheLimitNoTrim", 8188, 0, "wxyz", 0, "wxyz", 0, 5},
        ReceiveCase{"EchoDroppedRestShown", 20, 1, "aHELLO", 0, "HELLO", 0, 5},
        ReceiveCase{"OneByteWhileEchoPendingInsertsNothing", 20, 1, "a", 0, "", 0, 5},
        ReceiveCase{"NoEchoPendingEverythingShown", 20, 0, "aHELLO", 0, "aHELLO", 0, 5},
        // A lone Backspace is never inserted and leaves EchoPending and the caret as they were.
        ReceiveCase{"LoneBackspaceWithEchoPending", 20, 1, "\b", 0, "", 1, 5},
        ReceiveCase{"LoneBackspaceWithoutEcho", 20, 0, "\b", 0, "", 0, 5},
        // The trimming comes before the Backspace rule.
        ReceiveCase{"LoneBackspaceOnAFullConsoleTrimsFirst", 8192, 0, "\b", 1, "", 0, 6144},
        // A Backspace among other bytes is ordinary text.
        ReceiveCase{"BackspaceAmongOthersIsText", 20, 0, "x\b", 0, "x\b", 0, 5}),
    test::CaseName());

TEST_F(ConsoleModelTest, ReceivedTextGoesToTheEndAndLeavesTheSelection) {
  Load("abc\r\ndef", 0);
  // The anchor is 3 and the caret 1, so this also checks that a reception keeps the direction of a
  // selection and not just its range.
  model.SetSelection(3, 1);  // the user selected "bc" backwards
  model.Receive("XY");
  EXPECT_EQ(model.Text(), "abc\r\ndefXY");
  EXPECT_EQ(model.Anchor(), 3u);
  EXPECT_EQ(model.Caret(), 1u);
  EXPECT_EQ(model.SelectedBytes(), "bc");

  model.CaretToEnd();
  model.Receive("\r");
  EXPECT_EQ(model.Caret(), model.Length()) << "a caret at the end stays at the end";
  // The text is 11 bytes long here and ends in CR. The LF that arrives next makes position 11 fall
  // inside a CR LF pair, which no position may do, so the caret moves to 12. It does not follow
  // the text to its new end at 14.
  model.SetSelection(0, model.Length());  // a selection to the end does not grow with the text
  model.Receive("\n> ");
  EXPECT_EQ(model.Text(), "abc\r\ndefXY\r\n> ");
  EXPECT_EQ(model.Caret(), 12u) << "moved behind the LF that joined its CR";
  EXPECT_EQ(model.Anchor(), 0u);
}

struct TrimSelectionCase : test::NamedCase {
  size_t anchor, caret;            // in a text of 8185 bytes, before 10 more arrive
  bool kept;                       // shifted with the text, else dropped to the end
};

class TrimSelectionTable : public ConsoleModelTest, public ::testing::WithParamInterface<TrimSelectionCase> {};

TEST_P(TrimSelectionTable, ShiftsWithTheTextOrIsDroppedWhenTrimmingCutsIntoIt) {
  const TrimSelectionCase& c = GetParam();
  Load(Numbered(8185), 0);
  model.SetSelection(c.anchor, c.caret);
  // Taken before the reception, because afterwards the same bytes stand 2048 positions lower: a
  // selection from 3000 to 3010 becomes 952 to 962.
  const std::string selected = model.SelectedBytes();
  model.Receive(k10);
  ASSERT_EQ(Trims(), 1);
  if (c.kept) {
    EXPECT_EQ(model.Anchor(), c.anchor - TConsoleModel::kTrimStep);
    EXPECT_EQ(model.Caret(), c.caret - TConsoleModel::kTrimStep);
    EXPECT_EQ(model.SelectedBytes(), selected) << "the same bytes stay selected";
  } else {
    EXPECT_EQ(model.Caret(), model.Length());
    EXPECT_FALSE(model.HasSelection());
  }
}

// The edge is 2048, the first byte that survives: a selection starting there moves to 0 and is
// kept. One from 2000 to 2100 is dropped whole, although its bytes from 2048 on are still in the
// text.
INSTANTIATE_TEST_SUITE_P(
    Console, TrimSelectionTable,
    ::testing::Values(TrimSelectionCase{"BehindTheTrimmedBytes", 3000, 3010, true},
                      TrimSelectionCase{"BackwardsBehindTheTrimmedBytes", 3010, 3000, true},
                      TrimSelectionCase{"StartingRightBehindThem", 2048, 2050, true},
                      TrimSelectionCase{"CaretAloneBehindThem", 5000, 5000, true},
                      TrimSelectionCase{"InTheTrimmedBytes", 10, 20, false},
                      TrimSelectionCase{"ReachingIntoTheTrimmedBytes", 2000, 2100, false},
                      TrimSelectionCase{"CaretAloneInThem", 100, 100, false}),
    test::CaseName());

// A reception drops at most its first byte as echo and leaves nothing pending, however many
// characters were typed before it. Of "ab" the 'a' is dropped and the 'b' is appended, so "> ab"
// becomes "> abb".
TEST_F(ConsoleModelTest, TwoTypedBeforeOneReceptionDropOnlyOneByte) {
  Load("> ", 2);
  model.TypeChar('a');
  model.TypeChar('b');
  EXPECT_EQ(model.Text(), "> ab");
  model.CaretToEnd();
  model.Receive("ab");  // the board's echo of both
  EXPECT_EQ(model.Text(), "> abb");
  EXPECT_EQ(model.EchoPending(), 0);
}

// Enter puts in a bare CR. The first byte of the answer, the echoed CR, is dropped, and the LF
// behind it completes the pair already begun, so the text holds one line break and not two.
TEST_F(ConsoleModelTest, EnterShowsOneLineBreakOnceTheBoardAnswers) {
  Load("> ", 2);
  model.TypeChar(13);
  EXPECT_EQ(model.Text(), "> \r");
  EXPECT_EQ(model.EchoPending(), 1);
  model.CaretToEnd();
  model.Receive("\r\n> ");  // echo CR, then LF and the prompt
  EXPECT_EQ(model.Text(), "> \r\n> ");
  EXPECT_EQ(model.Caret(), model.Length());
}

TEST_F(ConsoleModelTest, TypingActsOnTheEndWhereverTheCaretIs) {
  struct Case {
    const char* name;
    std::string text;
    size_t anchor, caret;
    uint8_t code;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"PrintableGoesToTheEnd", "abcd", 2, 2, 'x', "abcdx"},
      {"PrintableLeavesASelectedTextAlone", "abcd", 1, 3, 'x', "abcdx"},
      {"Latin1Byte", "ab", 0, 0, 0xE9, "ab\xE9"},
      {"TabIsAppended", "ab", 1, 1, 9, "ab\t"},
      {"EnterIsACarriageReturn", "ab", 1, 1, 13, "ab\r"},
      {"BackspaceDeletesTheLastByte", "abc", 1, 1, 8, "ab"},
      {"BackspaceDeletesACrLfPairAsOne", "ab\r\n", 0, 0, 8, "ab"},
      {"BackspaceDeletesALoneCr", "ab\r", 3, 3, 8, "ab"},
      {"BackspaceLeavesASelectedTextAlone", "abcd", 3, 1, 8, "abc"},
      {"BackspaceOnNothingChangesNothing", "", 0, 0, 8, ""},
      {"OtherControlCharactersChangeNothing", "ab", 1, 1, 3, "ab"},
      {"EscapeChangesNothing", "ab", 1, 1, 27, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each row, so that the pending echo starts from nothing and must read exactly
    // 1 after one character.
    TConsoleModel m;
    m.Receive(c.text);
    m.SetSelection(c.anchor, c.caret);
    m.TypeChar(c.code);
    EXPECT_EQ(m.Text(), c.after);
    EXPECT_EQ(m.Caret(), m.Length()) << "the caret is at the end";
    EXPECT_FALSE(m.HasSelection());
    // This holds for codes that leave the text as it was too, such as 3, 27 or a Backspace on an
    // empty console: the count follows the typing, not the change to the text.
    EXPECT_EQ(m.EchoPending(), 1) << "every typed character is echoed";
  }
}

// Typing makes room as a reception does, where a paste is cut short. The full 8191 bytes lose
// 2048, and the typed character makes the length 6144.
TEST_F(ConsoleModelTest, ATypedCharacterAtTheTextLimitTrimsAndShows) {
  const std::string full = Numbered(TConsoleModel::kTextLimit);
  Load(full, 100);
  model.TypeChar('x');
  EXPECT_EQ(Trims(), 1);
  EXPECT_EQ(model.Text(), full.substr(TConsoleModel::kTrimStep) + "x");
  EXPECT_EQ(model.Caret(), model.Length());
  EXPECT_EQ(model.EchoPending(), 1);

  changes.clear();
  model.TypeChar(8);  // Backspace takes nothing more than its character
  model.TypeChar(13);
  EXPECT_EQ(Trims(), 0) << "room was made for the first";
  EXPECT_EQ(model.Text().back(), '\r');
}

TEST_F(ConsoleModelTest, PasteStopsAtTheTextLimitReceptionsDoNot) {
  Load(Numbered(TConsoleModel::kTextLimit), TConsoleModel::kTextLimit);
  model.SetSelection(10, 10);
  // The text is full and nothing is selected, so not one byte fits and the call answers false.
  EXPECT_FALSE(model.ReplaceSelection("paste"));
  model.SetSelection(10, 13);
  // The answer is true although only "pas" of "paste" went in: it tells that something was
  // inserted, not that all of it was.
  EXPECT_TRUE(model.ReplaceSelection("paste"));  // three bytes make room for three
  // Numbered gives the same byte at a position whatever the length, so Numbered(14) supplies the
  // original byte 13, which must follow the pasted bytes unmoved.
  EXPECT_EQ(model.Text().substr(10, 4), "pas" + Numbered(14).substr(13, 1));
  EXPECT_EQ(model.Length(), TConsoleModel::kTextLimit);

  // With an echo pending, the single byte received below would be dropped and the length would
  // stay at 8191.
  model.SetEchoPending(0);
  model.CaretToEnd();
  model.Receive("z");  // 8191 + 1 is not more than 8192
  EXPECT_EQ(model.Length(), TConsoleModel::kTextLength);
  EXPECT_EQ(model.Text().back(), 'z');
}

struct LimitCase : test::NamedCase {
  size_t asked;
  size_t limit;  // what the console takes
  size_t step;   // a quarter of it, rounded up
};

class LimitTable : public ::testing::TestWithParam<LimitCase> {};

// Checks the clamped limit and its step first, then fills a model to the brim and lets one more
// byte set off the trim. For the default limit, 8192 bytes less 2048 plus the new one make 6145.
TEST_P(LimitTable, TheLimitIsClampedAndATrimTakesAQuarterOfIt) {
  const LimitCase& c = GetParam();
  TConsoleModel m;
  m.SetTextLimit(c.asked);
  EXPECT_EQ(m.TextLimit(), c.limit);
  EXPECT_EQ(m.TrimStep(), c.step);

  // Fill to one byte more than the limit (all a reception may leave), then one more byte.
  const std::string block = Numbered(TConsoleModel::kMaxReception);
  size_t filled = 0;
  while (filled < c.limit + 1) {
    // No piece is larger than kMaxReception, and the last one is cut so that the text ends at
    // exactly limit + 1 bytes. A byte more would trim before the measuring starts.
    const size_t n = std::min(block.size(), c.limit + 1 - filled);
    m.Receive(std::string_view(block).substr(0, n));
    filled += n;
  }
  ASSERT_EQ(m.Length(), c.limit + 1) << "no trim until the text is full";
  // The byte just behind the part to be trimmed; it must be the first one afterwards, which shows
  // that the cut was made at the right place.
  const char first = m.Text()[c.step];
  size_t trimmed = 0;
  m.OnChange([&](const TConsoleChange& change) {
    // Adds up the removals from the start, so a second trim would show as a sum larger than one
    // step.
    if (change.Start == 0 && change.Bytes.empty()) trimmed += change.End;
  });
  m.Receive("!");
  EXPECT_EQ(trimmed, c.step);
  EXPECT_EQ(m.Length(), c.limit + 2 - c.step);
  EXPECT_EQ(m.Text().front(), first);
  EXPECT_EQ(m.Text().back(), '!');
}

// The step is rounded up: 8191 / 4 is 2047.75 and gives 2048, 10001 / 4 is 2500.25 and gives 2501.
// Asked limits outside 4000 to 16777216 go to the nearer bound, and the step follows the clamped
// limit, not the asked one.
INSTANTIATE_TEST_SUITE_P(
    Console, LimitTable,
    ::testing::Values(LimitCase{"TheDefault", TConsoleModel::kTextLimit, 8191, 2048},
                      LimitCase{"Larger", 100000, 100000, 25000},
                      LimitCase{"OddQuarterRoundsUp", 10001, 10001, 2501},
                      LimitCase{"TheLargest", 16777216, 16777216, 4194304},
                      LimitCase{"AboveTheLargest", 16777217, 16777216, 4194304},
                      LimitCase{"BelowOneReception", 10, 4000, 1000}),
    test::CaseName());

// The length goes from 8000 to 6750, 5500 and 4250, the first that is not above 5001. The trim
// needs no reception to set it off. The caret at 7000 lies behind all 3750 bytes removed and so
// moves with its text.
TEST_F(ConsoleModelTest, ALowerLimitTrimsTheTextAtOnce) {
  Load(Numbered(8000), 7000);
  model.SetTextLimit(5000);  // at most 5001 bytes, trimmed by 1250 at a time: three steps
  EXPECT_EQ(Trims(), 0) << "steps of a quarter of the new limit, not of the old one";
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].End, 1250u);
  EXPECT_TRUE(model.Text() == Numbered(8000).substr(3750)) << "the last 4250 bytes stay";
  EXPECT_EQ(model.Caret(), 3250u) << "shifted with its text";
  EXPECT_EQ(model.TextLimit(), 5000u);
}

TEST_F(ConsoleModelTest, DeleteCutAndClear) {
  Load("ab\r\ncd", 2);
  model.DeleteForward();  // the pair goes as one
  EXPECT_EQ(model.Text(), "abcd");
  model.SetSelection(1, 3);
  EXPECT_EQ(model.SelectedBytes(), "bc");
  model.DeleteSelection();
  EXPECT_EQ(model.Text(), "ad");
  model.DeleteSelection();  // nothing selected: nothing happens
  EXPECT_EQ(model.Text(), "ad");
  model.Clear();
  EXPECT_EQ(model.Text(), "");
  EXPECT_EQ(model.Caret(), 0u);
}

TEST_F(ConsoleModelTest, APositionBetweenCrAndLfMovesBehindTheLf) {
  Load("ab\r\ncd", 0);
  model.SetSelection(3, 3);
  EXPECT_EQ(model.Caret(), 4u);
  // The anchor lies inside the pair and moves to 4; the caret lies beyond the text and is held to
  // its length, 6.
  model.SetSelection(3, 99);
  EXPECT_EQ(model.Anchor(), 4u);
  EXPECT_EQ(model.Caret(), 6u);
}

struct FindCase : test::NamedCase {
  std::string text;
  size_t anchor, caret;
  std::string what;
  // The first value asks for matching case, the second for searching down.
  TSearchOptions options;
  bool found;
  // When nothing is found, this is the selection from before, since a failed search leaves it
  // alone.
  size_t selStart, selEnd;  // the selection afterwards
};

class FindTable : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTable, SelectsTheNextMatchInTheDirection) {
  const FindCase& c = GetParam();
  TConsoleModel m;
  m.Receive(c.text);
  m.SetSelection(c.anchor, c.caret);
  EXPECT_EQ(m.Find(c.what, c.options), c.found);
  EXPECT_EQ(m.SelStart(), c.selStart);
  EXPECT_EQ(m.SelEnd(), c.selEnd);
}

// Down looks from the end of the selection, up for a match that ends no later than its start. From
// 6 to 8 upwards the match at 3 is found; from a caret at 1 the match from 0 to 2 reaches too far
// and does not count. Find does not go round at the ends. Folding covers Latin-1 letters too: \xE9
// finds \xC9.
INSTANTIATE_TEST_SUITE_P(
    Console, FindTable,
    ::testing::Values(
        FindCase{"DownFromTheCaret", "ab ab ab", 1, 1, "ab", {false, true}, true, 3, 5},
        FindCase{"DownFromTheSelectionEnd", "ab ab ab", 3, 5, "ab", {false, true}, true, 6, 8},
        FindCase{"DownPastTheLastMatch", "ab ab ab", 6, 8, "ab", {false, true}, false, 6, 8},
        FindCase{"UpFromTheSelectionStart", "ab ab ab", 6, 8, "ab", {false, false}, true, 3, 5},
        FindCase{"UpFromTheEnd", "ab ab ab", 8, 8, "ab", {false, false}, true, 6, 8},
        FindCase{"UpBeforeTheFirstMatch", "ab ab ab", 1, 1, "ab", {false, false}, false, 1, 1},
        FindCase{"CaseFolded", "Marlix MARLIX", 0, 0, "marlix", {false, true}, true, 0, 6},
        FindCase{"CaseFoldedLatin1", "x\xC9t\xC9", 0, 0, "\xE9t", {false, true}, true, 1, 3},
        FindCase{"MatchCaseSkipsOtherCase", "Marlix MARLIX", 0, 0, "MARLIX", {true, true}, true, 7, 13},
        FindCase{"MatchCaseNoMatch", "Marlix", 0, 0, "marlix", {true, true}, false, 0, 0},
        FindCase{"AcrossALineBreak", "ab\r\ncd", 0, 0, "b\r\nc", {false, true}, true, 1, 5},
        FindCase{"EmptyFindsNothing", "abc", 1, 1, "", {false, true}, false, 1, 1},
        FindCase{"LongerThanTheText", "ab", 0, 0, "abc", {false, true}, false, 0, 0}),
    test::CaseName());

// ReplaceNext replaces only when the selection already is a match, here without regard to case,
// and then looks for the next one. Its answer tells whether a next match was found, so the last
// call returns false although it did replace.
TEST(ConsoleReplace, ReplaceNextReplacesAMatchingSelectionThenFindsOn) {
  TConsoleModel m;
  m.Receive("one two one two");
  m.SetSelection(0, 0);
  EXPECT_TRUE(m.ReplaceNext("TWO", "2", {false, true}));  // no match selected: finds only
  EXPECT_EQ(m.Text(), "one two one two");
  EXPECT_EQ(m.SelectedBytes(), "two");
  EXPECT_TRUE(m.ReplaceNext("TWO", "2", {false, true}));
  EXPECT_EQ(m.Text(), "one 2 one two");
  EXPECT_EQ(m.SelStart(), 10u);
  EXPECT_EQ(m.SelEnd(), 13u);
  EXPECT_FALSE(m.ReplaceNext("TWO", "2", {false, true}));  // the last one replaced, none after
  EXPECT_EQ(m.Text(), "one 2 one 2");
}

TEST(ConsoleReplace, ReplaceAllCountsAndEndsBehindTheLast) {
  TConsoleModel m;
  m.Receive("aXa xa AA");
  EXPECT_EQ(m.ReplaceAll("a", "bb", false), 5);
  EXPECT_EQ(m.Text(), "bbXbb xbb bbbb");
  EXPECT_EQ(m.Caret(), m.Length());
  EXPECT_EQ(m.ReplaceAll("q", "z", false), 0);
  // Matches do not overlap: the closing "bbbb" counts as two, which with the three single pairs
  // before it makes five.
  EXPECT_EQ(m.ReplaceAll("bb", "b", true), 5);
  EXPECT_EQ(m.Text(), "bXb xb bb");
  // Replacements that overlap what they put in are not searched again.
  EXPECT_EQ(m.ReplaceAll("b", "bb", true), 5);
  EXPECT_EQ(m.Text(), "bbXbb xbb bbbb");
}

// Each replacement makes the text one byte longer, so 8189 bytes take two of them and reach 8191.
// The call then stops and returns the number made, leaving the other matches as they are; it does
// not trim to make room.
TEST(ConsoleReplace, ReplaceAllStopsAtTheTextLimit) {
  TConsoleModel m;
  m.Receive(std::string(4000, 'a'));
  m.Receive(std::string(4000, '.'));
  m.Receive(std::string(189, '.'));  // 8189 bytes: room for two more
  EXPECT_EQ(m.ReplaceAll("a", "aa", true), 2);
  EXPECT_EQ(m.Length(), TConsoleModel::kTextLimit);
}


struct FindShownCase : test::NamedCase {
  size_t anchor, caret;  // the selection before, in the text below
  // The characters as they show on the console, not its bytes; styles and overwritten text make
  // the two differ.
  std::u32string what;
  // The first value asks for matching case, the second for whole words only.
  TShownSearch how;
  bool down;
  TConsoleModel::TFound found;
  std::string selected;  // the selected bytes afterwards
  // A byte position in the stored text, escape sequences counted: the first "one" stands at 4,
  // behind the four bytes that switch to bold.
  size_t selStart;
};

class FindShownTable : public ::testing::TestWithParam<FindShownCase> {};

// "one two one", the first "one" bold; "23451", where "one" was overwritten; "One_x".
const std::string kShownText = "\x1b[1mone\x1b[0m two one\r\none 1\r2345\r\nOne_x";

// Unlike Find, FindShown goes on from the other end when it meets none on its way, and answers
// Wrapped instead of Found.
TEST_P(FindShownTable, FindsWhatShowsAndGoesRoundAtTheEnds) {
  const FindShownCase& c = GetParam();
  TConsoleModel m;
  m.Receive(kShownText);
  m.SetSelection(c.anchor, c.caret);
  EXPECT_EQ(m.FindShown(c.what, c.how, c.down), c.found);
  EXPECT_EQ(m.SelectedBytes(), c.selected);
  EXPECT_EQ(m.SelStart(), c.selStart);
}

using TFound = TConsoleModel::TFound;

// The bytes "one" at 21 are passed over, since "2345" was written over them after the CR. As a
// whole word "One_x" does not match, because the underscore belongs to the word, so that search
// goes round to 4. A match across a style's end selects the escape sequence within it as well:
// five characters shown, nine bytes selected.
INSTANTIATE_TEST_SUITE_P(
    Console, FindShownTable,
    ::testing::Values(
        FindShownCase{"FromTheStartIntoAStyle", 0, 0, U"one", {}, true, TFound::Found, "one", 4},
        FindShownCase{"OnBehindTheSelection", 4, 7, U"one", {}, true, TFound::Found, "one", 16},
        FindShownCase{"NotInOverwrittenText", 16, 19, U"one", {}, true, TFound::Found, "One", 33},
        FindShownCase{"RoundFromTheTop", 33, 36, U"one", {}, true, TFound::Wrapped, "one", 4},
        FindShownCase{"UpBeforeTheSelection", 16, 19, U"one", {}, false, TFound::Found, "one", 4},
        FindShownCase{"RoundFromTheBottom", 4, 7, U"one", {}, false, TFound::Wrapped, "One", 33},
        FindShownCase{"MatchCase", 0, 0, U"One", {true, false}, true, TFound::Found, "One", 33},
        FindShownCase{"WholeWordSkipsAPart", 16, 19, U"one", {false, true}, true, TFound::Wrapped, "one", 4},
        FindShownCase{"AcrossTheStyleEnd", 0, 0, U"e two", {}, true, TFound::Found, "e\x1b[0m two", 6},
        FindShownCase{"NoneLeavesTheSelection", 4, 7, U"three", {}, true, TFound::None, "one", 4}),
    test::CaseName());

}  // namespace
}  // namespace marlix
