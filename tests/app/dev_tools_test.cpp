// The development commands' texts: the tools' command lines and their limits, the assembler's
// parameters, and the About box's build line.

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

#include "dev_tools.h"
#include "named_case.h"

namespace marlix {
namespace {

// Compares the strings made for the development commands with literal text; no tool is run. The
// line tables and the double quote test go through Build, which picks one of three line functions
// by Tool and hands back a TToolLine: either a Line that fits or an empty Line with a Refusal. The
// AsmParams tests drive a TDevTools of their own, so nothing carries over between them.
// CompiledLine is checked with fixed dates and then with the compiler's own macros.
enum class Tool { Assemble, EditProgram, Listing };

struct LineCase : test::NamedCase {
  Tool tool;
  std::string toolValue;  // the configured Assembler or Editor
  std::string params;     // AsmParams, for Assemble only
  std::string program;    // ProgramName
  std::string line;       // the line started
};

// Lets one table drive all three commands. Only Assemble passes params on; for the other tools the
// argument is dropped, so a case may put anything there.
TToolLine Build(Tool tool, const std::string& value, const std::string& params, const std::string& program) {
  switch (tool) {
    case Tool::Assemble: return AssembleLine(value, params, program);
    case Tool::EditProgram: return EditProgramLine(value, program);
    case Tool::Listing: return ListingLine(value, program);
  }
  // Reached only by a Tool value outside the three enumerators, as each case of the switch
  // returns.
  return {};
}

class ToolLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(ToolLineTable, BuildsTheLineThatIsStarted) {
  const LineCase& c = GetParam();
  const TToolLine got = Build(c.tool, c.toolValue, c.params, c.program);
  // Checked before the text so that a refused line shows its reason in the test's output, not just
  // a mismatch with an empty string.
  EXPECT_TRUE(got.Fits()) << got.Refusal;
  EXPECT_EQ(got.Line, c.line);
}

const std::string kDefault(kDefaultAsmParams);
const std::string kProg = "c:\\work\\prog.asm";

// The listing's line is the editor's line with its last three characters replaced by lst. With no
// program chosen that line is "xedit ", so "it " goes and "xedlst" is left; "xedit PROG.S" loses
// "G.S" and becomes "xedit PROlst". For a quoted name the three characters before the closing
// quote are replaced, so the quote survives. Empty parameters still keep the blank on either side
// of them, hence the two blanks after xasm.
INSTANTIATE_TEST_SUITE_P(
    DevTools, ToolLineTable,
    ::testing::Values(
        // Nothing chosen yet: the line ends with the blank before the empty program name.
        LineCase{"AssembleNothingChosen", Tool::Assemble, "xasm", kDefault, "", "xasm -3225 -lal -g0 "},
        LineCase{"AssembleChosen", Tool::Assemble, "xasm", kDefault, kProg, "xasm -3225 -lal -g0 c:\\work\\prog.asm"},
        LineCase{"AssembleAfterCancel", Tool::Assemble, "xasm", kDefault, "*.asm", "xasm -3225 -lal -g0 *.asm"},
        LineCase{"AssembleEmptyParams", Tool::Assemble, "xasm", "", kProg, "xasm  c:\\work\\prog.asm"},
        LineCase{"AssembleMissingKey", Tool::Assemble, "BadValue", kDefault, kProg,
                 "BadValue -3225 -lal -g0 c:\\work\\prog.asm"},
        LineCase{"EditChosen", Tool::EditProgram, "xedit", "", kProg, "xedit c:\\work\\prog.asm"},
        LineCase{"EditNothingChosen", Tool::EditProgram, "xedit", "", "", "xedit "},
        LineCase{"ListingChosen", Tool::Listing, "xedit", "", kProg, "xedit c:\\work\\prog.lst"},
        LineCase{"ListingUpperCaseAsm", Tool::Listing, "xedit", "", "C:\\WORK\\TEST.ASM", "xedit C:\\WORK\\TEST.lst"},
        LineCase{"ListingAfterCancel", Tool::Listing, "xedit", "", "*.asm", "xedit *.lst"},
        // The line's last three characters go, whatever they are.
        LineCase{"ListingShortSuffix", Tool::Listing, "xedit", "", "PROG.S", "xedit PROlst"},
        LineCase{"ListingNothingChosen", Tool::Listing, "xedit", "", "", "xedlst"},
        // A name with a blank is quoted, so that no part of it is read as an option.
        LineCase{"AssembleBlankInName", Tool::Assemble, "xasm", kDefault, "/w/a -o evil.asm",
                 "xasm -3225 -lal -g0 \"/w/a -o evil.asm\""},
        LineCase{"EditTabInName", Tool::EditProgram, "xedit", "", "/w/a\tb.asm", "xedit \"/w/a\tb.asm\""},
        LineCase{"ListingBlankInName", Tool::Listing, "xedit", "", "/w/my prog.asm", "xedit \"/w/my prog.lst\""}),
    test::CaseName());

// Holds lengths instead of texts, since only the sum decides whether a line fits. The two named
// strings are looked for in the refusal alone, so the cases that fit leave them empty.
struct LimitCase : test::NamedCase {
  Tool tool;
  size_t toolLength;
  size_t paramsLength;
  size_t programLength;
  size_t lineLength;  // of the whole line; 0 when it is refused
  const char* toolNamed;
  const char* limitNamed;
};

class ToolLineLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ToolLineLimits, ALineThatWouldNotFitIsRefusedNamingToolAndLimit) {
  const LimitCase& c = GetParam();
  // Each part is filled with a letter of its own and holds neither a blank nor a quote, so no
  // quoting adds to the length being counted.
  const TToolLine got = Build(c.tool, std::string(c.toolLength, 't'), std::string(c.paramsLength, 'p'),
                              std::string(c.programLength, 'n'));
  // Zero can mark a refusal because every case that fits expects a length above zero.
  if (c.lineLength > 0) {
    EXPECT_TRUE(got.Fits()) << got.Refusal;
    EXPECT_EQ(got.Line.size(), c.lineLength);
    return;
  }
  EXPECT_FALSE(got.Fits());
  EXPECT_EQ(got.Line, "");
  // Only the tool's word and the limit's number are looked for, so the rest of the refusal may be
  // reworded without breaking this table.
  EXPECT_NE(got.Refusal.find(c.toolNamed), std::string::npos) << got.Refusal;
  EXPECT_NE(got.Refusal.find(c.limitNamed), std::string::npos) << got.Refusal;
}

// The blanks between the parts count too: 59 + 1 + 39 + 1 + 19 is 119 and fits, and one more
// character in the name is refused. The editor's line has one blank, so 59 + 1 + 59 is the longest
// there. The listing swaps three characters for three, which leaves the length alone: 69 + 1 + 79
// is 149 and fits, 70 + 1 + 79 is 150 and does not.
INSTANTIATE_TEST_SUITE_P(
    DevTools, ToolLineLimits,
    ::testing::Values(
        // The longest configured value (59), the longest parameters (39) and a program name.
        LimitCase{"Assemble119", Tool::Assemble, 59, 39, 19, 119, "", ""},
        LimitCase{"Assemble120", Tool::Assemble, 59, 39, 20, 0, "assembler", "119"},
        LimitCase{"AssembleLongestOfAll", Tool::Assemble, 59, 39, 79, 0, "assembler", "119"},
        LimitCase{"Edit119", Tool::EditProgram, 59, 0, 59, 119, "", ""},
        LimitCase{"Edit120", Tool::EditProgram, 59, 0, 60, 0, "editor", "119"},
        // The longest editor and program name still fit the listing's larger buffer.
        LimitCase{"ListingLongestConfigured", Tool::Listing, 59, 0, 79, 139, "", ""},
        LimitCase{"Listing149", Tool::Listing, 69, 0, 79, 149, "", ""},
        LimitCase{"Listing150", Tool::Listing, 70, 0, 79, 0, "editor", "149"}),
    test::CaseName());

TEST(DevTools, AProgramNameWithADoubleQuoteIsRefusedByEveryTool) {
  // Put in quotes as a name with blanks is, this one would close them early: "/w/a" -o "evil.asm"
  // reads as a name, an option and a second name. Quoting cannot help here, so a refusal is
  // expected.
  const std::string program = "/w/a\" -o \"evil.asm";
  for (const auto& [tool, named] : {std::pair{Tool::Assemble, "assembler"}, std::pair{Tool::EditProgram, "editor"},
                                    std::pair{Tool::Listing, "editor"}}) {
    const TToolLine got = Build(tool, "xtool", kDefault, program);
    EXPECT_EQ(got.Line, "");
    // The whole text is compared, as the two lines and the tool's name are what tell the user that
    // nothing ran.
    EXPECT_EQ(got.Refusal, "The program's name holds a double quote (\"), which cannot be passed to the " +
                               std::string(named) + ".\nNothing was started.");
  }
}

TEST(AsmParams, StartWithTheDefaultWhichIsOfferedAgainWhenEmpty) {
  TDevTools tools;
  EXPECT_EQ(std::string(tools.ProgramName.data()), "");
  EXPECT_EQ(std::string(tools.AsmParams.data()), "-3225 -lal -g0");
  EXPECT_EQ(tools.AsmParamsOffer(), "-3225 -lal -g0");
  // An empty entry is accepted and stored as empty; only the offer falls back to the default. The
  // stored value and the offer therefore differ until something is entered.
  ASSERT_TRUE(tools.TakeAsmParams(""));
  EXPECT_EQ(std::string(tools.AsmParams.data()), "");
  EXPECT_EQ(tools.AsmParamsOffer(), "-3225 -lal -g0");
  ASSERT_TRUE(tools.TakeAsmParams("-g1"));
  EXPECT_EQ(tools.AsmParamsOffer(), "-g1");
}

// The first entry, -g1, differs from the default and from the refused texts, so either a reset or
// a partly copied entry would show. 40 characters are the shortest refused and 39 the longest
// taken, the same 39 that the line limits above count with.
TEST(AsmParams, AnEntryOfMoreThan39CharactersIsRefusedAndChangesNothing) {
  TDevTools tools;
  ASSERT_TRUE(tools.TakeAsmParams("-g1"));
  const std::string longest(39, 'x');
  EXPECT_FALSE(tools.TakeAsmParams(longest + "y"));
  EXPECT_FALSE(tools.TakeAsmParams(std::string(79, 'z')));
  EXPECT_EQ(std::string(tools.AsmParams.data()), "-g1");
  EXPECT_TRUE(tools.TakeAsmParams(longest));
  EXPECT_EQ(std::string(tools.AsmParams.data()), longest);
}

// The date has the form of __DATE__, where a day below ten is padded with a blank: "Apr  5 1995"
// must come out as "Apr 05 1995".
struct DateCase : test::NamedCase {
  const char* compilerDate;
  const char* compilerTime;
  const char* line;
};

class CompiledLineTable : public ::testing::TestWithParam<DateCase> {};

TEST_P(CompiledLineTable, WritesTheDayWithTwoDigits) {
  EXPECT_EQ(CompiledLine(GetParam().compilerDate, GetParam().compilerTime), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(DevTools, CompiledLineTable,
                         ::testing::Values(DateCase{"OneDigitDay", "Apr  5 1995", "06:10:44",
                                                    "Compiled:  Apr 05 1995  at  06:10:44"},
                                           DateCase{"OneDigitDayAtMidnight", "Jan  1 2000", "00:00:00",
                                                    "Compiled:  Jan 01 2000  at  00:00:00"},
                                           DateCase{"TwoDigitDay", "Dec 25 2023", "23:59:59",
                                                    "Compiled:  Dec 25 2023  at  23:59:59"}),
                         test::CaseName());

// The macros' values change with each build, so only the form can be checked. The match covers the
// whole line, including the two blanks on both sides of "at", and a day still padded with a blank
// would fail at [0-3].
TEST(CompiledLine, TheCompilersOwnDateAndTimeGiveTheDocumentedForm) {
  const std::regex form("Compiled:  (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-3][0-9] [0-9]{4}  at  "
                        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]");
  const std::string line = CompiledLine(__DATE__, __TIME__);
  EXPECT_TRUE(std::regex_match(line, form)) << line;
}

}  // namespace
}  // namespace marlix
