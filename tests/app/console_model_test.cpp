// The console model: the receive step (trimming, echo, Backspace), typing, the user's edits and
// the search.

#include "console_model.h"
#include "named_case.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "saved_globals.h"

namespace marlix {
namespace {

// A text of the given length whose bytes tell where they stood: dropping bytes from the start
// leaves a text that starts with a known byte.
std::string Numbered(size_t length) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
  return text;
}

class ConsoleModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.OnChange([this](const TConsoleChange& change) { changes.push_back(change); });
  }
  test::SavedGlobals saved_;

  // Loads a text without going through the echo handling.
  void Load(const std::string& text, size_t caret) {
    model.Receive(text.substr(0, 4000));
    for (size_t at = 4000; at < text.size(); at += 4000) model.Receive(text.substr(at, 4000));
    ASSERT_EQ(model.Text(), text);
    model.SetSelection(caret, caret);
    changes.clear();
  }
  int Trims() const {
    int n = 0;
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
  std::string inserted; // what goes into the text
  size_t insertAt;      // where it goes, in the text after trimming
  int16_t echoAfter;
  size_t caretAfter;
};

class ReceiveTable : public ConsoleModelTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveTable, TrimsDropsEchoAndInsertsAtTheCaret) {
  const ReceiveCase& c = GetParam();
  const std::string before = Numbered(c.length);
  Load(before, 5);
  EchoPending = c.echoPending;

  model.Receive(c.bytes);

  const std::string kept = before.substr(static_cast<size_t>(c.trims) * TConsoleModel::kTrimStep);
  std::string expected = kept;
  expected.insert(c.insertAt, c.inserted);
  EXPECT_EQ(Trims(), c.trims);
  EXPECT_EQ(model.Length(), expected.size());
  EXPECT_EQ(model.Text(), expected);
  EXPECT_EQ(EchoPending, c.echoAfter);
  EXPECT_EQ(model.Caret(), c.caretAfter);
  EXPECT_FALSE(model.HasSelection());
}

const std::string k10 = "0123456789";
const std::string k4000 = std::string(3999, 'r') + "!";

INSTANTIATE_TEST_SUITE_P(
    Console, ReceiveTable,
    ::testing::Values(
        // 8185 + 10 is more than 8192: one step to 6137, then the insert at the end.
        ReceiveCase{"TenBytesAt8185TrimOnce", 8185, 0, k10, 1, k10, 6137, 0, 6147},
        // 8000 + 4000: to 5952, still more than 8192, to 3904; then the insert.
        ReceiveCase{"FourThousandAt8000TrimTwice", 8000, 0, k4000, 2, k4000, 3904, 0, 7904},
        // Exactly 8192 is not more than 8192: no trim, and the text goes where the caret is.
        ReceiveCase{"ExactlyTheLimitNoTrim", 8188, 0, "wxyz", 0, "wxyz", 5, 0, 9},
        ReceiveCase{"EchoDroppedRestShown", 20, 1, "aHELLO", 0, "HELLO", 5, 0, 10},
        ReceiveCase{"OneByteWhileEchoPendingInsertsNothing", 20, 1, "a", 0, "", 5, 0, 5},
        ReceiveCase{"NoEchoPendingEverythingShown", 20, 0, "aHELLO", 0, "aHELLO", 5, 0, 11},
        // A lone Backspace is never inserted and leaves EchoPending as it was; the caret goes
        // to the end.
        ReceiveCase{"LoneBackspaceWithEchoPending", 20, 1, "\b", 0, "", 0, 1, 20},
        ReceiveCase{"LoneBackspaceWithoutEcho", 20, 0, "\b", 0, "", 0, 0, 20},
        // The trimming comes before the Backspace rule.
        ReceiveCase{"LoneBackspaceOnAFullConsoleTrimsFirst", 8192, 0, "\b", 1, "", 0, 0, 6144},
        // A Backspace among other bytes is ordinary text.
        ReceiveCase{"BackspaceAmongOthersIsText", 20, 0, "x\b", 0, "x\b", 5, 0, 7}),
    test::CaseName());

TEST_F(ConsoleModelTest, ReceivedTextReplacesTheSelectionWhereTheUserPutIt) {
  Load("abc\r\ndef", 0);
  model.SetSelection(1, 3);
  model.Receive("XY");
  EXPECT_EQ(model.Text(), "aXY\r\ndef");
  EXPECT_EQ(model.Caret(), 3u);

  model.SetSelection(6, 6);
  model.Receive("Z");
  EXPECT_EQ(model.Text(), "aXY\r\ndZef");
}

TEST_F(ConsoleModelTest, TwoTypedBeforeOneReceptionDropOnlyOneByte) {
  Load("> ", 2);
  model.TypeChar('a');
  model.TypeChar('b');
  EXPECT_EQ(model.Text(), "> ab");
  model.CaretToEnd();
  model.Receive("ab");  // the board's echo of both
  EXPECT_EQ(model.Text(), "> abb");
  EXPECT_EQ(EchoPending, 0);
}

TEST_F(ConsoleModelTest, EnterShowsOneLineBreakOnceTheBoardAnswers) {
  Load("> ", 2);
  model.TypeChar(13);
  EXPECT_EQ(model.Text(), "> \r");
  EXPECT_EQ(EchoPending, 1);
  model.CaretToEnd();
  model.Receive("\r\n> ");  // echo CR, then LF and the prompt
  EXPECT_EQ(model.Text(), "> \r\n> ");
  EXPECT_EQ(model.Caret(), model.Length());
}

TEST_F(ConsoleModelTest, TypingAppliesTheEditControlsRules) {
  struct Case {
    const char* name;
    std::string text;
    size_t anchor, caret;
    uint8_t code;
    std::string after;
    size_t caretAfter;
  };
  const std::vector<Case> cases = {
      {"PrintableAtTheCaret", "abcd", 2, 2, 'x', "abxcd", 3},
      {"PrintableReplacesTheSelection", "abcd", 1, 3, 'x', "axd", 2},
      {"Latin1Byte", "ab", 2, 2, 0xE9, "ab\xE9", 3},
      {"TabIsInserted", "ab", 1, 1, 9, "a\tb", 2},
      {"EnterIsACarriageReturn", "ab", 1, 1, 13, "a\rb", 2},
      {"BackspaceDeletesOneByte", "abc", 3, 3, 8, "ab", 2},
      {"BackspaceDeletesACrLfPairAsOne", "ab\r\n", 4, 4, 8, "ab", 2},
      {"BackspaceDeletesALoneCr", "ab\r", 3, 3, 8, "ab", 2},
      {"BackspaceDeletesTheSelection", "abcd", 3, 1, 8, "ad", 1},
      {"BackspaceAtTheStartChangesNothing", "ab", 0, 0, 8, "ab", 0},
      {"OtherControlCharactersChangeNothing", "ab", 1, 1, 3, "ab", 1},
      {"EscapeChangesNothing", "ab", 1, 1, 27, "ab", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EchoPending = 0;
    TConsoleModel m;
    m.Receive(c.text);
    m.SetSelection(c.anchor, c.caret);
    m.TypeChar(c.code);
    EXPECT_EQ(m.Text(), c.after);
    EXPECT_EQ(m.Caret(), c.caretAfter);
    EXPECT_EQ(EchoPending, 1) << "every typed character is echoed";
  }
}

TEST_F(ConsoleModelTest, UserEditsStopAtTheTextLimitReceptionsDoNot) {
  Load(Numbered(TConsoleModel::kTextLimit), TConsoleModel::kTextLimit);
  model.TypeChar('x');
  EXPECT_EQ(model.Length(), TConsoleModel::kTextLimit);
  EXPECT_EQ(EchoPending, 1);

  model.SetSelection(10, 10);
  EXPECT_FALSE(model.ReplaceSelection("paste"));
  model.SetSelection(10, 13);
  EXPECT_TRUE(model.ReplaceSelection("paste"));  // three bytes make room for three
  EXPECT_EQ(model.Text().substr(10, 4), "pas" + Numbered(14).substr(13, 1));
  EXPECT_EQ(model.Length(), TConsoleModel::kTextLimit);

  EchoPending = 0;
  model.CaretToEnd();
  model.Receive("z");  // 8191 + 1 is not more than 8192
  EXPECT_EQ(model.Length(), TConsoleModel::kTextLength);
  EXPECT_EQ(model.Text().back(), 'z');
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
  model.SetSelection(3, 99);
  EXPECT_EQ(model.Anchor(), 4u);
  EXPECT_EQ(model.Caret(), 6u);
}

struct FindCase : test::NamedCase {
  std::string text;
  size_t anchor, caret;
  std::string what;
  TSearchOptions options;
  bool found;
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
  EXPECT_EQ(m.ReplaceAll("bb", "b", true), 5);
  EXPECT_EQ(m.Text(), "bXb xb bb");
  // Replacements that overlap what they put in are not searched again.
  EXPECT_EQ(m.ReplaceAll("b", "bb", true), 5);
  EXPECT_EQ(m.Text(), "bbXbb xbb bbbb");
}

TEST(ConsoleReplace, ReplaceAllStopsAtTheTextLimit) {
  TConsoleModel m;
  m.Receive(std::string(4000, 'a'));
  m.Receive(std::string(4000, '.'));
  m.Receive(std::string(189, '.'));  // 8189 bytes: room for two more
  EXPECT_EQ(m.ReplaceAll("a", "aa", true), 2);
  EXPECT_EQ(m.Length(), TConsoleModel::kTextLimit);
}

}  // namespace
}  // namespace marlix
