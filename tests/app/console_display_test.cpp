// How the console shows its bytes, and that the view, changed edit by edit, always shows what
// the model holds.

#include "console_display.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console_model.h"

namespace marlix {
namespace {

TEST(ConsoleDisplay, EachKindOfLineBreakShowsAsOne) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string shown;
  };
  const std::vector<Case> cases = {
      {"CrLf", "a\r\nb", u"a\nb"},
      {"LoneLf", "a\nb", u"a\nb"},
      {"LoneCr", "a\rb", u"a\nb"},
      {"CrThenCrLf", "\r\r\n", u"\n\n"},
      {"LfThenCr", "\n\r", u"\n\n"},
      {"TwoPairs", "\r\n\r\n", u"\n\n"},
      {"Latin1", "\xE9\xFF", u"\u00E9\u00FF"},
      {"ControlPictures", "\x07\x1B\x7F", u"\u2407\u241B\u2421"},
      {"TabStays", "a\tb", u"a\tb"},
      {"C1ControlsAreUndisplayable", "\x85", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DisplayText(c.bytes), c.shown);
  }
  EXPECT_EQ(DisplayText("\nx", '\r'), u"x") << "an LF behind a CR before the range shows as nothing";
}

TEST(ConsoleDisplay, PositionsMapBothWaysAndNeverBetweenCrAndLf) {
  const std::string text = "ab\r\ncd\ne\rf\r\n";
  // Display: a b \n c d \n e \n f \n
  const std::vector<std::pair<size_t, size_t>> bytesToDisplay = {
      {0, 0}, {2, 2}, {3, 3}, {4, 3}, {5, 4}, {7, 6}, {9, 8}, {11, 10}, {12, 10}};
  for (const auto& [bytePos, displayPos] : bytesToDisplay) EXPECT_EQ(DisplayPos(text, bytePos), displayPos) << bytePos;
  const std::vector<std::pair<size_t, size_t>> displayToBytes = {
      {0, 0}, {2, 2}, {3, 4}, {4, 5}, {6, 7}, {8, 9}, {9, 10}, {10, 12}, {99, 12}};
  for (const auto& [displayPos, bytePos] : displayToBytes) EXPECT_EQ(BytePos(text, displayPos), bytePos) << displayPos;
}

TEST(ConsoleDisplay, ClipboardTextRoundTrip) {
  EXPECT_EQ(PlainText("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(ConsoleBytes("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(ConsoleBytes(std::string("x\0y", 3)), "xy");
}

// Drives the model through a long, varied series of receptions, typing and edits and checks
// after every step that the changes it reported rebuild its text, and that the display edits
// rebuild the display of its text: what an incremental view shows is what the model holds.
TEST(ConsoleDisplay, IncrementalEditsAlwaysRebuildTheWholeView) {
  TConsoleModel model;
  TConsoleDisplay display;
  std::string mirror;
  std::u16string shown;
  model.OnChange([&](const TConsoleChange& change) {
    ASSERT_LE(change.Start, change.End);
    ASSERT_LE(change.End, mirror.size());
    mirror.replace(change.Start, change.End - change.Start, change.Bytes);
    const TDisplayEdit edit = display.Apply(change);
    ASSERT_LE(edit.Start, edit.End);
    ASSERT_LE(edit.End, shown.size());
    shown.replace(edit.Start, edit.End - edit.Start, edit.Text);
  });

  std::mt19937 random(20260101);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const std::string alphabet = "ab\r\n\r\n\t\x07\xE9 ";
  auto bytes = [&](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out.push_back(alphabet[pick(alphabet.size())]);
    return out;
  };

  for (int step = 0; step < 2000; ++step) {
    const size_t length = model.Length();
    switch (pick(9)) {
      case 0: model.Receive(bytes(1 + pick(pick(3) == 0 ? 4000 : 12))); break;
      case 1: model.TypeChar(static_cast<uint8_t>(alphabet[pick(alphabet.size())])); break;
      case 2: model.TypeChar(8); break;
      case 3: model.SetSelection(pick(length + 1), pick(length + 1)); break;
      case 4: model.DeleteForward(); break;
      case 5: model.ReplaceSelection(bytes(pick(5))); break;
      case 6: model.CaretToEnd(); break;
      case 7: model.ReplaceAll("\r", "\r\n", true); break;
      case 8: if (pick(20) == 0) model.Clear(); break;
    }
    ASSERT_EQ(mirror, model.Text()) << "step " << step;
    ASSERT_EQ(shown, DisplayText(model.Text())) << "step " << step;
    ASSERT_LE(model.Length(), TConsoleModel::kTextLength);
    ASSERT_LE(model.SelEnd(), model.Length());
  }
}

}  // namespace
}  // namespace marlix
