#include "ini_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "named_case.h"
#include "recording_desktop.h"

namespace marlix {
namespace {

struct LookupCase : test::NamedCase {
  std::string file;
  std::string key;
  const char* expected;
};

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, AnswersAsTheFileSays) {
  const LookupCase& c = GetParam();
  const TIniTable table = TIniTable::FromText(c.file);
  EXPECT_STREQ(table.Lookup(c.key), c.expected);
}

// 150 characters: 99 read as a skipped comment, then 51 read as a key line of their own.
const std::string kLongComment = ";" + std::string(98, 'c') + "App1TITLE=" + std::string(41, 'v');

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
        LookupCase{"NoEqualsSkipped", "CommPort\nCommPort=COM9\n", "CommPort", "COM9"}),
    test::CaseName());

TEST(IniTable, ValueCutTo59Characters) {
  const TIniTable table = TIniTable::FromText("Editor=" + std::string(80, 'e') + "\n");
  EXPECT_EQ(std::string(table.Lookup("Editor")), std::string(59, 'e'));
}

TEST(IniTable, HoldsThirtyNineEntriesAndGoesOnLoading) {
  std::string text;
  for (int i = 0; i < 45; ++i) text += "K" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  const TIniTable table = TIniTable::FromText(text);
  EXPECT_EQ(table.Count(), 39);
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
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].owner, nullptr);
  EXPECT_EQ(desktop.messages[0].text, "Unable to open .INI file");
  EXPECT_EQ(desktop.messages[0].caption, "File Error");
  EXPECT_EQ(desktop.messages[0].style, kMbIconStop);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_STREQ(table.Lookup("CommPort"), "BadValue");
}

TEST(IniTable, LoadsFileSilently) {
  const auto path = std::filesystem::temp_directory_path() / "marlix_ini_test.ini";
  {
    std::ofstream out(path, std::ios::binary);
    out << "[Marlix]\r\nCommPort=SIM\r\nBaudRate=9600\r\n";
  }
  test::RecordingDesktop desktop;
  const TIniTable table(path.string());
  std::filesystem::remove(path);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_STREQ(table.Lookup("CommPort"), "SIM");
  EXPECT_STREQ(table.Lookup("BaudRate"), "9600");
}

}  // namespace
}  // namespace marlix
