/*
 * Checks how TIniTable turns configuration text into key and value entries, what it says about
 * text it had to cut, and how it behaves when the file cannot be read. The table-driven tests hand
 * text to FromText and then ask Lookup, which answers "BadValue" for a key without an entry, or
 * Notices. The tests that load by path put a RecordingDesktop in place first, because the
 * constructor itself reports a failure as a message. A failed load still leaves a table that can
 * be asked, with no entries and the reason in OpenError.
 */
#include "ini_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "named_case.h"
#include "recording_desktop.h"
#include "scratch_dir.h"

namespace marlix {
namespace {

// An expected "BadValue" means that the key has no entry. A file that holds that very word as a
// value gives the same answer, so the two cannot be told apart by Lookup.
struct LookupCase : test::NamedCase {
  std::string file;
  std::string key;
  std::string expected;
};

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, AnswersAsTheFileSays) {
  const LookupCase& c = GetParam();
  const TIniTable table = TIniTable::FromText(c.file);
  EXPECT_EQ(table.Lookup(c.key), c.expected);
}

// 150 characters: 99 read as a skipped comment, then 51 read as a key line of their own.
const std::string kLongComment = ";" + std::string(98, 'c') + "App1TITLE=" + std::string(41, 'v');

// An ordinary line is read in pieces of at most 99 characters and a CommPort line in pieces of
// 299; what is left over is read as a line of its own. So "A=" with 97 letters fills 99 and the
// following "B=7" becomes an entry, while "CommPort=" needs 290 letters before the same happens. A
// '[' ends a value except right after the tcp: or rfc2217: prefix, where it opens an IPv6 address:
// "tcp:[::1][2000]" gives "tcp:[::1]", but "vi:[x]" gives "vi:".
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, IniLookup,
    ::testing::Values(
        LookupCase{"EmptyFile", "", "CommPort", "BadValue"},
        LookupCase{"PlainLine", "CommPort=COM1\n", "CommPort", "COM1"},
        LookupCase{"LastLineWithoutLineFeedDropped", "BaudRate=9600\nCommPort=COM1", "CommPort", "BadValue"},
        LookupCase{"LineBeforeUnterminatedOneKept", "BaudRate=9600\nCommPort=COM1", "BaudRate", "9600"},
        LookupCase{"CrLfLikeLf", "CommPort=COM2\r\nBaudRate=19200\r\n", "BaudRate", "19200"},
        LookupCase{"CarriageReturnAnywhereDropped", "Comm\rPort=CO\rM3\n", "CommPort", "COM3"},
        LookupCase{"CtrlZEndsTheFile", "A=1\nCommPort=C\x1aOM1\nB=2\n", "CommPort", "BadValue"},
        LookupCase{"CtrlZKeepsEarlierLines", "A=1\nCommPort=C\x1aOM1\nB=2\n", "A", "1"},
        LookupCase{"NothingAfterCtrlZ", "A=1\nCommPort=C\x1aOM1\nB=2\n", "B", "BadValue"},
        LookupCase{"BlankBeforeEqualsIsPartOfKey", "CommPort =COM1\n", "CommPort", "BadValue"},
        LookupCase{"KeyWithTrailingBlankFound", "CommPort =COM1\n", "CommPort ", "COM1"},
        LookupCase{"LeadingBlankIsPartOfKey", " CommPort=COM1\n", "CommPort", "BadValue"},
        LookupCase{"CommentAfterBlank", "CommPort=COM1 ; the board\n", "CommPort", "COM1"},
        LookupCase{"CommentAfterSemicolon", "CommPort=COM1;the board\n", "CommPort", "COM1"},
        LookupCase{"TwoWordsGiveTheFirst", "App1TITLE=Blink LED\n", "App1TITLE", "Blink"},
        LookupCase{"BlanksAfterEqualsSkipped", "CommPort= \t COM4\n", "CommPort", "COM4"},
        LookupCase{"EqualsInsideValueKept", "Linker=xlnk=fast\n", "Linker", "xlnk=fast"},
        LookupCase{"LeadingEqualsPassedOver", "==CommPort=COM5\n", "CommPort", "COM5"},
        LookupCase{"CaseDistinct", "commport=COM1\n", "CommPort", "BadValue"},
        LookupCase{"FirstOfTwoWins", "CommPort=COM1\nCommPort=COM2\n", "CommPort", "COM1"},
        LookupCase{"SectionHeaderSkipped", "[Board]\nCommPort=COM6\n", "CommPort", "COM6"},
        LookupCase{"SectionHeaderIsNoKey", "[Board]=x\n", "[Board]", "BadValue"},
        LookupCase{"CommentLineSkipped", ";CommPort=COM1\n", ";CommPort", "BadValue"},
        LookupCase{"BadValueLooksMissing", "App1TITLE=BadValue\n", "App1TITLE", "BadValue"},
        LookupCase{"LineOfExactly99IsOneLine", std::string(90, 'K') + "=" + std::string(8, 'v') + "\nB=2\n",
                   "B", "2"},
        LookupCase{"LongCommentContinuesAsKeyLine", kLongComment + "\n", "App1TITLE",
                   "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
        LookupCase{"LongLineRestReadAsNextLine", "A=" + std::string(97, 'a') + "B=7\n", "B", "7"},
        LookupCase{"KeyCutTo29Characters", std::string(35, 'k') + "=v\n", std::string(29, 'k'), "v"},
        LookupCase{"OnlyEqualsSkipped", "===\nCommPort=COM7\n", "CommPort", "COM7"},
        LookupCase{"NoValueSkipped", "CommPort=\nCommPort=COM8\n", "CommPort", "COM8"},
        LookupCase{"NoEqualsSkipped", "CommPort\nCommPort=COM9\n", "CommPort", "COM9"},
        LookupCase{"ByteOrderMarkPassedOver", "\xEF\xBB\xBF" "CommPort=COM1\n", "CommPort", "COM1"},
        LookupCase{"ByteOrderMarkOnlyAtTheStart", "A=1\n\xEF\xBB\xBF" "B=2\n", "B", "BadValue"},
        LookupCase{"Ipv6ServerKeepsItsBrackets", "CommPort=tcp:[::1]:2000 ; the lab's board\n", "CommPort",
                   "tcp:[::1]:2000"},
        LookupCase{"Ipv6ServerBeforeASemicolon", "CommPort=tcp:[fe80::1%eth0]:7000;x\n", "CommPort",
                   "tcp:[fe80::1%eth0]:7000"},
        LookupCase{"BracketAfterTheStartStillEndsTheValue", "CommPort=COM1[board]\n", "CommPort", "COM1"},
        LookupCase{"SecondBracketEndsTheValue", "CommPort=tcp:[::1][2000]\n", "CommPort", "tcp:[::1]"},
        LookupCase{"TelnetIpv6ServerKeepsItsBrackets", "CommPort=rfc2217:[::1]:2000 ; telnet\n", "CommPort",
                   "rfc2217:[::1]:2000"},
        LookupCase{"BracketNotRightAfterThePrefixEndsTheValue", "CommPort=rfc2217:x[::1]:2000\n", "CommPort",
                   "rfc2217:x"},
        LookupCase{"BracketOnlyAfterTcp", "Editor=vi:[x]\n", "Editor", "vi:"},
        LookupCase{"PortLineOfNinetyCharacterPathWhole", "CommPort=" + std::string(90, 'p') + "\n", "CommPort",
                   std::string(90, 'p')},
        LookupCase{"PortLineLongerThan99GoesOnWhole", "CommPort=" + std::string(200, 'p') + " ; c\nB=2\n", "B",
                   "2"},
        LookupCase{"PortLineRestAfter299ReadAsNextLine", "CommPort=" + std::string(290, 'p') + "B=7\n", "B", "7"},
        LookupCase{"OtherLinesStillEndAt99", "Editor=" + std::string(92, 'e') + "B=7\n", "B", "7"}),
    test::CaseName());

// The prefix has 18 characters, so the path has exactly 255, the most CommPort holds. With
// "CommPort=" the line has 264, still below the 299 at which it would be split, and a value that
// just fits must raise no notice.
TEST(IniTable, CommPortHoldsAByIdPathOf255Characters) {
  const std::string path = "/dev/serial/by-id/" + std::string(255 - 18, 'x');
  const TIniTable table = TIniTable::FromText("CommPort=" + path + "\n");
  EXPECT_EQ(table.Lookup("CommPort"), path);
  EXPECT_TRUE(table.Notices().empty());
}

struct NoticeCase : test::NamedCase {
  std::string file;
  std::vector<std::string> notices;
};

class IniNotices : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(IniNotices, NameWhatTheTableCouldNotHold) {
  const TIniTable table = TIniTable::FromText(GetParam().file);
  EXPECT_EQ(table.Notices(), GetParam().notices);
}

// Keys run from K0 to K<n-1>, so 45 lines fill the 39 places with K0 to K38 and leave six over; an
// n of 0 gives an empty text.
std::string ManyKeyLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "K" + std::to_string(i) + "=v\n";
  return text;
}

// A value holds 59 characters, a CommPort value 255 and a key 29, and one character more is enough
// for a notice: '/' and 255 letters make 256. Notices about a value name its key as stored,
// already cut to 29. The six lines too many of ManyKeyLines(45) give a single notice. In the line
// limit row the 12 characters after the 99th hold no '=', so they make no entry and no further
// notice.
INSTANTIATE_TEST_SUITE_P(
    Cuts, IniNotices,
    ::testing::Values(
        NoticeCase{"NothingCut", "CommPort=COM1\nApp3FILE=" + std::string(59, 'f') + "\n", {}},
        NoticeCase{"ValueOverItsSlot", "App3FILE=" + std::string(60, 'f') + "\n", {"App3FILE cut to 59 characters"}},
        NoticeCase{"PortValueOverItsSlot", "CommPort=/" + std::string(255, 'p') + "\n",
                   {"CommPort cut to 255 characters"}},
        NoticeCase{"KeyOverItsSlot", std::string(35, 'k') + "=v\n", {"key " + std::string(29, 'k') + " cut to 29 characters"}},
        // 50 + 1 + 60 characters: the line ends at 99, inside the value, after 48 of its characters.
        NoticeCase{"ValueEndedByTheLineLimit", std::string(50, 'K') + "=" + std::string(60, 'v') + "\n",
                   {"key " + std::string(29, 'K') + " cut to 29 characters", std::string(29, 'K') + " cut to 48 characters"}},
        // 40 + 1 + 58 characters, then a blank: the line's limit falls after the value.
        NoticeCase{"LineLimitAtABlankCutsNoValue", std::string(40, 'K') + "=" + std::string(58, 'v') + " ; comment\n",
                   {"key " + std::string(29, 'K') + " cut to 29 characters"}},
        NoticeCase{"KeyLinesAfterTheThirtyNinth", ManyKeyLines(45), {"key lines after the 39th ignored"}},
        NoticeCase{"InTheOrderOfTheLines",
                   "Editor=" + std::string(70, 'e') + "\nApp3FILE=" + std::string(70, 'f') + "\n",
                   {"Editor cut to 59 characters", "App3FILE cut to 59 characters"}}),
    test::CaseName());

TEST(IniTable, NoticesTextShowsTwoAndCountsTheRest) {
  std::string text;
  // Each value is one character over its 59, so the four lines give four notices in this order;
  // the text then spells out two and counts the other two.
  for (const char* key : {"Editor", "Linker", "Assembler", "Simulator"}) text += std::string(key) + "=" + std::string(60, 'x') + "\n";
  EXPECT_EQ(TIniTable::FromText(text).NoticesText(), "Editor cut to 59 characters, Linker cut to 59 characters and 2 more");
  EXPECT_EQ(TIniTable::FromText("Editor=" + std::string(60, 'x') + "\n").NoticesText(), "Editor cut to 59 characters");
  EXPECT_EQ(TIniTable::FromText("Editor=vi\n").NoticesText(), "");
}

// The line has 87 characters, below the limit of 99, so it is the value's own limit that cuts it.
TEST(IniTable, ValueCutTo59Characters) {
  const TIniTable table = TIniTable::FromText("Editor=" + std::string(80, 'e') + "\n");
  EXPECT_EQ(std::string(table.Lookup("Editor")), std::string(59, 'e'));
}

TEST(IniTable, HoldsThirtyNineEntriesAndGoesOnLoading) {
  std::string text;
  for (int i = 0; i < 45; ++i) text += "K" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  const TIniTable table = TIniTable::FromText(text);
  EXPECT_EQ(table.Count(), 39);
  // Numbering starts at 0, so K38 is the 39th and last entry held and K39 the first one dropped.
  EXPECT_STREQ(table.Lookup("K38"), "v38");
  EXPECT_STREQ(table.Lookup("K39"), "BadValue");
  EXPECT_STREQ(table.Lookup("K44"), "BadValue");
}

TEST(IniTable, CountsOnlyKeyLines) {
  const TIniTable table = TIniTable::FromText("; comment\n\n[Section]\nA=1\nB=2\n");
  EXPECT_EQ(table.Count(), 2);
}

TEST(IniTable, MissingFileIsReportedAndLeavesAnEmptyTable) {
  test::RecordingDesktop desktop;
  const TIniTable table("/nonexistent/MRLXDEV.INI");
  // Has to be fatal, since the checks below index messages[0].
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].owner, nullptr);
  EXPECT_EQ(desktop.messages[0].text, "Unable to open .INI file");
  EXPECT_EQ(desktop.messages[0].caption, "File Error");
  EXPECT_EQ(desktop.messages[0].style, kMbIconStop);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_STREQ(table.Lookup("CommPort"), "BadValue");
}

struct UnreadableCase : test::NamedCase {
  const char* what;  // "missing", "directory" or "fifo"
  const char* reason;
  // Decides what the Quiet mode holds back: a file that is absent is passed over in silence, while
  // one that is present but unusable is still reported.
  bool missing;      // no file by the name at all
};

class IniUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

// A FIFO that no one writes would block a plain open for ever: it is refused before.
TEST_P(IniUnreadable, IsToldOnceAndSaysWhy) {
  const test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = (dir / "MRLXDEV.INI").string();
  const std::string what = GetParam().what;
  // "missing" matches neither branch, so nothing is created and the path leads to no file.
  if (what == "directory") {
    ASSERT_TRUE(std::filesystem::create_directory(path));
  } else if (what == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  test::RecordingDesktop desktop;
  const TIniTable table(path);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Unable to open .INI file");
  EXPECT_EQ(table.OpenError(), GetParam().reason);
  // The name is kept after a failed load as well, so a caller can still say which file was meant.
  EXPECT_EQ(table.FileName(), path);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_STREQ(table.Lookup("CommPort"), "BadValue");
  EXPECT_EQ(table.Missing(), GetParam().missing);

  // Asked to keep quiet about a file that is not there, it still tells of one it cannot read.
  test::RecordingDesktop quiet;
  const TIniTable offered(path, TIniTable::TMissing::Quiet);
  // The first recorder is still alive here. The count of 1 for a directory or FIFO relies on
  // messages going to the newer recorder, and the count of 0 shows that Quiet silences a missing
  // file without changing OpenError or Missing.
  EXPECT_EQ(quiet.messages.size(), GetParam().missing ? 0u : 1u);
  EXPECT_EQ(offered.OpenError(), GetParam().reason);
  EXPECT_EQ(offered.Missing(), GetParam().missing);
  EXPECT_STREQ(offered.Lookup("CommPort"), "BadValue");
}

INSTANTIATE_TEST_SUITE_P(
    IniTable, IniUnreadable,
    ::testing::Values(UnreadableCase{"Missing", "missing", "No such file or directory", true},
                      UnreadableCase{"Directory", "directory", "a directory, not a regular file", false},
                      UnreadableCase{"Fifo", "fifo", "a FIFO, not a regular file", false}),
    test::CaseName());

TEST(IniTable, FileWithAByteOrderMarkGivesItsFirstKey) {
  const test::ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = (dir / "MRLXDEV.INI").string();
  // The literal is split after the mark because 'C' is a hexadecimal digit and would otherwise be
  // taken into the \xBF escape.
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "CommPort=SIM\r\nBaudRate=9600\r\n";
  test::RecordingDesktop desktop;
  const TIniTable table(path);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_TRUE(table.OpenError().empty());
  EXPECT_EQ(table.FileName(), path);
  EXPECT_STREQ(table.Lookup("CommPort"), "SIM");
  EXPECT_STREQ(table.Lookup("BaudRate"), "9600");
}

TEST(IniTable, LoadsFileSilently) {
  const auto path = std::filesystem::temp_directory_path() / "marlix_ini_test.ini";
  {
    // The inner block closes the stream, and so flushes it, before the table opens the file.
    std::ofstream out(path, std::ios::binary);
    out << "[Marlix]\r\nCommPort=SIM\r\nBaudRate=9600\r\n";
  }
  test::RecordingDesktop desktop;
  const TIniTable table(path.string());
  // Removed before the lookups, which therefore must be answered from what the table loaded and
  // not from the file.
  std::filesystem::remove(path);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_STREQ(table.Lookup("CommPort"), "SIM");
  EXPECT_STREQ(table.Lookup("BaudRate"), "9600");
}

}  // namespace
}  // namespace marlix
