// Pasting: the clipboard's text as the bytes typing it sends, and the feed that hands them to
// the line in order, a window at a time, dropping nothing but what a failed line cannot take.

#include "paste_feed.h"
#include "line_sender.h"

#include <gtest/gtest.h>

#include <string>

#include "named_case.h"
#include "recording_desktop.h"
#include "scripted_device.h"

namespace marlix {
namespace {

struct BytesCase : test::NamedCase {
  std::u16string clipboard;
  std::string sent;
};

class PasteBytesTable : public ::testing::TestWithParam<BytesCase> {};

TEST_P(PasteBytesTable, AreWhatTypingTheTextSends) { EXPECT_EQ(PasteBytes(GetParam().clipboard), GetParam().sent); }

// A CR LF pair counts as one break, but two breaks in a row stay two, so d\r\n\ne gives d\r\re.
// The last case passes the length 8 because the string would otherwise stop at its NUL; the emoji
// takes two of those eight UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Paste, PasteBytesTable,
    ::testing::Values(BytesCase{"EveryLineBreakIsOneCr", u"a\nb\r\nc\rd\r\n\ne", "a\rb\rc\rd\r\re"},
                      BytesCase{"UnicodeSeparatorsAreLineBreaks", u"a\u2028b\u2029", "a\rb\r"},
                      BytesCase{"TabAndLatin1Stay", u"\tx=\u00e9\u00ff", "\tx=\xE9\xFF"},
                      BytesCase{"WhatCannotBeTypedIsLeftOut", std::u16string(u"a\0\u001b\u007f\u20ac\U0001F600b", 8), "ab"}),
    test::CaseName());

struct LineEndCase : test::NamedCase {
  std::string lineEnd;
  std::string sent;
};

class PasteLineEnds : public ::testing::TestWithParam<LineEndCase> {};

// PasteBytes first brings each break of this text down to a single CR, giving a\rb\r\rc, and
// WithLineEnds then puts the chosen end in place of each CR.
TEST_P(PasteLineEnds, EveryLineBreakBecomesTheChosenEnd) {
  EXPECT_EQ(WithLineEnds(PasteBytes(u"a\r\nb\n\nc"), GetParam().lineEnd), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Paste, PasteLineEnds,
                         ::testing::Values(LineEndCase{"Cr", "\r", "a\rb\r\rc"},
                                           LineEndCase{"CrLf", "\r\n", "a\r\nb\r\n\r\nc"},
                                           LineEndCase{"Lf", "\n", "a\nb\n\nc"}),
                         test::CaseName());

class PasteFeedTest : public ::testing::Test {
 protected:
  VirtualTickClock clock;
  // Takes the clock above, and the port below takes this line, so the three must be declared in
  // this order.
  TBoardLine line{clock};
  test::ScriptedPort port{line};
  TLineSender feed;
};

TEST_F(PasteFeedTest, HandsEveryByteOnInOrderAWindowAtATime) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\r";
  // The 100 lines make 790 bytes. The second Add comes while the first 300 still wait, so Total
  // counts both together.
  feed.Add(text.substr(0, 300));
  feed.Add(text.substr(300));
  EXPECT_EQ(feed.Total(), text.size());
  EXPECT_TRUE(feed.Feed(line));
  EXPECT_FALSE(feed.Active());
  EXPECT_EQ(feed.Sent(), text.size());
  EXPECT_EQ(port->Written(), text);
  for (const test::TimedWrite& w : port->writes) EXPECT_LE(w.bytes.size(), TLineSender::kWindow);

  // The paste before is finished, so Total restarts at 4 instead of going on to 794.
  feed.Add("next");
  EXPECT_EQ(feed.Total(), 4u) << "an idle feed starts afresh";
}

TEST_F(PasteFeedTest, AFailedLineEndsThePasteAndACancelKeepsWhatWent) {
  // A refused write makes Feed return false and ends the paste, leaving 0 of its 1000 bytes sent
  // and nothing to retry.
  port->refuseWrites = true;
  feed.Add(std::string(1000, 'x'));
  EXPECT_FALSE(feed.Feed(line));
  EXPECT_FALSE(feed.Active());
  EXPECT_EQ(feed.Sent(), 0u);

  port->refuseWrites = false;
  feed.Add("abc");
  feed.Cancel();
  EXPECT_FALSE(feed.Active());
  // With nothing waiting after the cancel, Feed has nothing to fail on and returns true.
  EXPECT_TRUE(feed.Feed(line));
  EXPECT_EQ(port->Written(), "") << "nothing of a cancelled paste goes";
  feed.Add("abc");
  TBoardLine unopened{clock};
  EXPECT_FALSE(feed.Feed(unopened)) << "no line";
  EXPECT_FALSE(feed.Active());
}

}  // namespace
}  // namespace marlix
