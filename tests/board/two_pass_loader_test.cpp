// The monitor's two-pass loader on virtual time: what "G" reports after a download, what the
// memory holds, that nothing of the records is echoed, and how "R", "H", "L" and "G" cut into
// a load.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board_monitor.h"
#include "monitor_run.h"
#include "named_case.h"

namespace marlix::board {
namespace {

using namespace std::chrono_literals;
using test::Arrival;
using test::RunMonitor;
using test::Text;

// Feeds download text to a simulated board monitor at chosen virtual times and compares what it
// sends back with the exact text expected. HostDownload builds the timed arrivals, After picks the
// end of the run, RunMonitor plays them and collects the output, and Answer wraps an expected
// report in the echoed "G" and the prompt. Each program word is split over two passes, its high
// byte in pass H and its low byte in pass L, so the download cases supply both and vary either.
// The other tests read loaded words directly, send commands in one burst, or check the mode in the
// middle of a load.
constexpr BoardTime kTicks(int n) { return n * kTick; }

// The worked example: the input record :0400100012345678D8 as each pass sends it.
const std::string kExampleH = ":0200080012568E";
// Same count, address and type as the pass H record, but with the low bytes. The checksum brings
// the byte sum to a multiple of 256: 02+00+08+00+34+78 is B6 in hex, and B6 + 4A = 100.
const std::string kExampleL = ":0200080034784A";
// Word count 0, address 0 and type 01, which closes a pass. There is no data, so the checksum only
// has to balance the type: 01 + FF = 100.
const std::string kEnd = ":00000001FF";

// What the board answers to the host's wake-up "R", CR LF, "R", and then to "H" and "L".
const std::string kWakeUpAnswer = "R\r\nMarlix> \r\nMarlix> R\r\nMarlix> ";

/** The bytes of a download as the host paces them: "R", 5 ticks, CR LF, 1 tick, "R",
    5 ticks, "H", 1 tick, the records of pass H a tick apart, 2 ticks, "L", 1 tick, the
    records of pass L, and "G" a tick after the last. Records are given without line ends. */
std::vector<Arrival> HostDownload(const std::vector<std::string>& passH, const std::vector<std::string>& passL) {
  // The two "R" and the CR LF between them account for the three prompts in kWakeUpAnswer. A
  // change to this opening has to be matched there.
  std::vector<Arrival> arrivals{{0ms, "R"}, {kTicks(5), "\r\n"}, {kTicks(6), "R"}, {kTicks(11), "H"}};
  // With two records in each pass, pass H goes out at ticks 12 and 13, "L" at 16, pass L at 17 and
  // 18, and "G" at 19.
  int tick = 12;
  for (const std::string& record : passH) arrivals.push_back({kTicks(tick++), record + "\r\n"});
  tick += 2;
  arrivals.push_back({kTicks(tick++), "L"});
  for (const std::string& record : passL) arrivals.push_back({kTicks(tick++), record + "\r\n"});
  // The loop has already moved tick past the last record, so it is used here without another step.
  arrivals.push_back({kTicks(tick), "G"});
  return arrivals;
}

// Takes the last entry as the latest, so the list must be in time order and not empty. The 10 s
// give the final answer time to leave the simulated line before the output is compared.
BoardTime After(const std::vector<Arrival>& arrivals) { return arrivals.back().at + 10s; }

// The "G" is echoed first, then the report stands on a line of its own, and a fresh prompt
// follows.
std::string Answer(const std::string& report) { return "G\r\n" + report + "\r\nMarlix> "; }

// --- Reports after a whole download ----------------------------------------------------------

struct DownloadCase : marlix::test::NamedCase {
  // Records in sending order without line ends, the end record included, since HostDownload adds
  // only CR LF. A case can therefore leave the end record out or spoil it.
  std::vector<std::string> passH;
  std::vector<std::string> passL;
  // Only the report line itself; the echo and the prompt around it come from Answer.
  std::string report;
};

class DownloadReport : public ::testing::TestWithParam<DownloadCase> {};

// The whole output is compared, not just the report. One echoed record byte, an extra prompt or an
// error printed before "G" would fail the case, so a fault in a record has to stay silent until
// "G" asks for it.
TEST_P(DownloadReport, GReportsTheLoad) {
  const DownloadCase& c = GetParam();
  TBoardMonitor monitor;
  const auto arrivals = HostDownload(c.passH, c.passL);
  const auto out = RunMonitor(monitor, arrivals, After(arrivals));
  EXPECT_EQ(Text(out), kWakeUpAnswer + "HL" + Answer(c.report));
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kMonitor);
}

// Hex 35 is 53, the largest count accepted. The zeros are two address bytes, one type byte and 53
// data bytes, so the checksum depends on the count alone: 100 - 35 = CB.
const std::string kWords53 = ":35" + std::string(2 * (3 + 53), '0') + "CB";
// One word over the limit, with a checksum that is right (36 + CA = 100), so that the word count
// is the only thing to object to.
const std::string kWords54 = ":36" + std::string(2 * (3 + 54), '0') + "CA";

// Record numbers in the reports start at 1 in each pass. The range in a good report runs from the
// lowest to the highest address and may have gaps: 0009-0020 spans 24 addresses, yet only 5 words
// were loaded. The records that make the passes differ carry correct checksums, so the comparison
// between passes is what fails and not the record itself.
INSTANTIATE_TEST_SUITE_P(
    Loader, DownloadReport,
    ::testing::Values(
        DownloadCase{"WorkedExample", {kExampleH, kEnd}, {kExampleL, kEnd}, "Loaded 2 words at 0008-0009, checksums OK"},
        DownloadCase{"ThreeRecordsLowestToHighest",
                     {":02001000ABCD76", ":01002000EEF1", ":020009001122C2", kEnd},
                     {":020010000102EB", ":01002000FFE0", ":0200090033447E", kEnd},
                     "Loaded 5 words at 0009-0020, checksums OK"},
        DownloadCase{"OverlappingRecordsCountDistinctWords",
                     {kExampleH, ":020009001122C2", kEnd},
                     {kExampleL, ":0200090033447E", kEnd},
                     "Loaded 3 words at 0008-000A, checksums OK"},
        DownloadCase{"EndRecordOnly", {kEnd}, {kEnd}, "Loaded 0 words, checksums OK"},
        DownloadCase{"AnyOtherTypeEndsThePass",
                     {kExampleH, ":00000002FE"}, {kExampleL, ":00000002FE"},
                     "Loaded 2 words at 0008-0009, checksums OK"},
        DownloadCase{"LastWordOfMemory", {":01FFFF00AA57", kEnd}, {":01FFFF0055AC", kEnd},
                     "Loaded 1 word at FFFF-FFFF, checksums OK"},
        DownloadCase{"FiftyThreeWords", {kWords53, kEnd}, {kWords53, kEnd}, "Loaded 53 words at 0000-0034, checksums OK"},
        DownloadCase{"ChecksumInPassL",
                     {":02001000ABCD76", ":01002000EEF1", kExampleH, kEnd},
                     {":020010000102EB", ":01002000FFE0", ":0200080034785A", kEnd},
                     "Load failed: record 3 of pass L: checksum 5A, expected 4A"},
        // An end record that fails its checksum does not end the pass; "L" still starts pass L.
        DownloadCase{"ChecksumOfTheEndRecord", {kExampleH, ":00000001FE"}, {kExampleL, kEnd},
                     "Load failed: record 2 of pass H: checksum FE, expected FF"},
        DownloadCase{"FirstFailureIsReported",
                     {":0200080012568F", ":0200080012X68E", kEnd}, {kExampleL, ":00000001FE"},
                     "Load failed: record 1 of pass H: checksum 8F, expected 8E"},
        DownloadCase{"PassesDifferInAddress", {kExampleH, kEnd}, {":02000A00347848", kEnd},
                     "Load failed: passes differ at record 1"},
        DownloadCase{"PassesDifferInWordCount", {kExampleH, kEnd}, {":0100080034C3", kEnd},
                     "Load failed: passes differ at record 1"},
        DownloadCase{"PassesDifferInType", {kExampleH, kEnd}, {kExampleL, ":00000002FE"},
                     "Load failed: passes differ at record 2"},
        DownloadCase{"PassLHasMoreRecords", {kExampleH, kEnd}, {kExampleL, kExampleL, kEnd},
                     "Load failed: passes differ at record 2"},
        DownloadCase{"PassLHasFewerRecords", {kExampleH, ":020009001122C2", kEnd}, {kExampleL, kEnd},
                     "Load failed: passes differ at record 2"},
        DownloadCase{"NotAHexDigit", {":02000800125X8E", kEnd}, {kExampleL, kEnd},
                     "Load failed: record 1 of pass H: not an upper-case hex digit: 'X'"},
        DownloadCase{"LowerCaseHex", {kExampleH, kEnd}, {":0200080034784a", kEnd},
                     "Load failed: record 1 of pass L: not an upper-case hex digit: 'a'"},
        DownloadCase{"ControlByteInARecord", {":020008\t0012568E", kEnd}, {kExampleL, kEnd},
                     "Load failed: record 1 of pass H: not an upper-case hex digit: byte 09"},
        DownloadCase{"NoColon", {"0200080012568E", kEnd}, {kExampleL, kEnd},
                     "Load failed: record 1 of pass H: no ':' at its start"},
        DownloadCase{"CutShort", {":02000800128E", kEnd}, {kExampleL, kEnd},
                     "Load failed: record 1 of pass H: cut short"},
        DownloadCase{"OddNumberOfDigits", {kExampleH, kEnd}, {":0200080034784", kEnd},
                     "Load failed: record 1 of pass L: cut short"},
        DownloadCase{"OnlyAColon", {":", kEnd}, {kExampleL, kEnd}, "Load failed: record 1 of pass H: cut short"},
        DownloadCase{"TooLongForItsCount", {":020008001256788E", kEnd}, {kExampleL, kEnd},
                     "Load failed: record 1 of pass H: too long for its word count 02"},
        DownloadCase{"FarTooLong", {":01" + std::string(4000, '0'), kEnd}, {kExampleL, kEnd},
                     "Load failed: record 1 of pass H: too long for its word count 01"},
        DownloadCase{"MoreThanFiftyThreeWords", {kWords54, kEnd}, {kWords54, kEnd},
                     "Load failed: record 1 of pass H: word count 36 is more than 53 words"},
        DownloadCase{"PastTheEndOfMemory", {":02FFFF000102FD", kEnd}, {":02FFFF000102FD", kEnd},
                     "Load failed: record 1 of pass H: words from FFFF on run past the end of memory"}),
    marlix::test::CaseName());

// Reads memory back, because a correct report alone would not show that the two halves of a word
// were joined in the right order.
TEST(Loader, WorkedExampleFillsProgramMemory) {
  TBoardMonitor monitor;
  const auto arrivals = HostDownload({kExampleH, kEnd}, {kExampleL, kEnd});
  const auto out = RunMonitor(monitor, arrivals, After(arrivals));
  // Stops the test here if nothing was sent, since front() on an empty vector is undefined.
  ASSERT_FALSE(out.empty());
  // The host sends its CR LF at tick 5, so the first output must have come by then.
  EXPECT_LE(out.front().at, kTicks(5)) << "the wake-up must be answered before the host looks";
  // This word and the one at 000A border the loaded range on either side; a load shifted by one
  // address would show in them.
  EXPECT_EQ(monitor.Loader().Word(0x0007), 0x0000);
  // Pass H brought the high bytes 12 and 56, pass L the low bytes 34 and 78: the words of
  // the input record's pairs 1234 and 5678.
  EXPECT_EQ(monitor.Loader().Word(0x0008), 0x1234);
  EXPECT_EQ(monitor.Loader().Word(0x0009), 0x5678);
  EXPECT_EQ(monitor.Loader().Word(0x000A), 0x0000);
}

// The second record starts at 0009, the last word of the first one. There 1133 replaces 5678, 000A
// receives 2244, and 0008 keeps its value from the first record.
TEST(Loader, LaterRecordsOverwriteEarlierOnes) {
  TBoardMonitor monitor;
  const auto arrivals = HostDownload({kExampleH, ":020009001122C2", kEnd}, {kExampleL, ":0200090033447E", kEnd});
  RunMonitor(monitor, arrivals, After(arrivals));
  EXPECT_EQ(monitor.Loader().Word(0x0008), 0x1234);
  EXPECT_EQ(monitor.Loader().Word(0x0009), 0x1133);
  EXPECT_EQ(monitor.Loader().Word(0x000A), 0x2244);
}

/** A record of pass H or L for the words of a test program: word i is 0x100 * (i * 7) + (i * 13),
    both bytes mod 256. */
std::string ProgramRecord(unsigned address, unsigned words, char pass) {
  // The colon is added directly and not through append, because it does not count towards the
  // checksum.
  std::string line = ":";
  unsigned sum = 0;
  // Writes one byte as two upper-case digits, the only case the loader accepts, and adds it to the
  // sum. Masking to 8 bits keeps the text within digits and lets callers pass wider values, such
  // as the whole address for its low byte.
  auto append = [&](unsigned byte) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte & 0xFF);
    line += digits;
    sum += byte & 0xFF;
  };
  // The order is fixed by the record format: count, address high byte, address low byte, type 0
  // for data, then one byte for each word.
  append(words);
  append(address >> 8);
  append(address);
  append(0);
  // The values follow from the absolute address, not the position in the record, so a record
  // stored in the wrong place gives wrong words.
  for (unsigned i = address; i < address + words; ++i) append(pass == 'H' ? i * 7 : i * 13);
  // The argument is worked out before append adds to sum, so the checksum does not include itself.
  // One word at address 1 in pass H gives 01+00+01+00+07 = 09 and the checksum F7. If the sum is
  // already a multiple of 256, the 256 is masked to 00.
  append(256 - sum % 256);
  return line;
}

TEST(Loader, LongDownloadEchoesNothingAndLoadsEveryWord) {
  // 300 records of 53 words: each pass is about 35000 bytes, far more than the transmit queue
  // holds, so an echo of the records would also show as dropped bytes.
  constexpr unsigned kRecords = 300, kWords = 53;
  std::vector<std::string> passH, passL;
  // The records follow on from each other without gap or overlap: record r starts at r * 53, and
  // the last word is 15899, or 3E1B in hex, as the report must say.
  for (unsigned r = 0; r < kRecords; ++r) {
    passH.push_back(ProgramRecord(r * kWords, kWords, 'H'));
    passL.push_back(ProgramRecord(r * kWords, kWords, 'L'));
  }
  passH.push_back(kEnd);
  passL.push_back(kEnd);
  TBoardMonitor monitor;
  const auto arrivals = HostDownload(passH, passL);
  const auto out = RunMonitor(monitor, arrivals, After(arrivals));

  EXPECT_EQ(Text(out), kWakeUpAnswer + "HL" + Answer("Loaded 15900 words at 0000-3E1B, checksums OK"));
  EXPECT_EQ(monitor.DroppedBytes(), 0u);
  // Mismatches are counted and checked once, so a broken load gives one failure instead of
  // thousands.
  unsigned wrong = 0;
  for (unsigned i = 0; i < kRecords * kWords; ++i)
    if (monitor.Loader().Word(static_cast<uint16_t>(i)) != ((i * 7 & 0xFF) << 8 | (i * 13 & 0xFF))) ++wrong;
  EXPECT_EQ(wrong, 0u);
  // The first word after the program must still be 0, which shows that the load did not run on.
  EXPECT_EQ(monitor.Loader().Word(kRecords * kWords), 0u);
}

// --- Commands that cut into a load, and the line ends around it -------------------------------

struct SequenceCase : marlix::test::NamedCase {
  // Sent as a single arrival, so only the order of the bytes, not any pause, tells a command from
  // record text.
  std::string input;
  // The complete output, echoes and prompts included.
  std::string answer;
};

class LoadSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(LoadSequence, AnswersExactly) {
  TBoardMonitor monitor;
  const auto out = RunMonitor(monitor, {{1ms, GetParam().input}}, 10s);
  EXPECT_EQ(Text(out), GetParam().answer);
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kMonitor);
}

// The report for the worked example, expected wherever a case completes that load, even after a
// reset or an earlier failed attempt.
const std::string kLoadedExample = "Loaded 2 words at 0008-0009, checksums OK";
// Also the answer after "R" has cut into a load: the unfinished load is dropped, not reported as
// failed.
const std::string kNothingLoaded = "G without a loaded program";

// "R" takes effect even inside a record, while "G" there is read as a bad digit and only a "G"
// after the line end is a command. "L" starts pass L even if pass H is still open, and the missing
// end record is reported later. A load whose passes are both complete survives "R", and "G" can
// report it more than once.
INSTANTIATE_TEST_SUITE_P(
    Loader, LoadSequence,
    ::testing::Values(
        SequenceCase{"GWithoutLoad", "G", Answer(kNothingLoaded)},
        SequenceCase{"ResetInPassH", "H" + kExampleH + "\r\nRG", "HR\r\nMarlix> " + Answer(kNothingLoaded)},
        SequenceCase{"ResetInsideARecord", "H:0200R\r", "HR\r\nMarlix> \r\nMarlix> "},
        SequenceCase{"ResetBetweenPasses", "H" + kEnd + "\r\nRG", "HR\r\nMarlix> " + Answer(kNothingLoaded)},
        SequenceCase{"ResetInPassL", "H" + kEnd + "\r\nL:00RG", "HLR\r\nMarlix> " + Answer(kNothingLoaded)},
        SequenceCase{"ResetAfterBothPassesKeepsTheProgram",
                     "H" + kExampleH + "\r\n" + kEnd + "\r\nL" + kExampleL + "\r\n" + kEnd + "\r\nRGG",
                     "HLR\r\nMarlix> " + Answer(kLoadedExample) + Answer(kLoadedExample)},
        SequenceCase{"GBeforeTheEndRecord", "H" + kExampleH + "\r\nG",
                     "H" + Answer("Load failed: pass H has no end record")},
        SequenceCase{"LBeforeTheEndRecord", "H" + kExampleH + "\r\nL" + kExampleL + "\r\n" + kEnd + "\r\nG",
                     "HL" + Answer("Load failed: pass H has no end record")},
        SequenceCase{"NoPassL", "H" + kEnd + "\r\nG", "H" + Answer("Load failed: no pass L after pass H")},
        SequenceCase{"PassLWithoutPassH", "L" + kEnd + "\r\nG", "L" + Answer("Load failed: pass L without pass H")},
        SequenceCase{"GInsideARecordIsPartOfIt", "H:0200G\r\nG",
                     "H" + Answer("Load failed: record 1 of pass H: not an upper-case hex digit: 'G'")},
        SequenceCase{"HStartsAFreshLoad",
                     "H:02000800125X8E\r\nH" + kExampleH + "\r\n" + kEnd + "\r\nL" + kExampleL + "\r\n" + kEnd + "\r\nG",
                     "HHL" + Answer(kLoadedExample)},
        SequenceCase{"LineEndsOfAnyKindBetweenRecords",
                     "H\r\n\r\n" + kExampleH + "\n\r" + kEnd + "\rL\n\n" + kExampleL + "\r\r" + kEnd + "\nG",
                     "HL" + Answer(kLoadedExample)},
        SequenceCase{"EchoResumesAfterTheEndRecord", "H" + kEnd + "\r\nab\r", "Hab\r\nMarlix> "},
        // The line end of the end record is the record's; the next one is the monitor's again.
        SequenceCase{"LineEndAfterTheEndRecordsLineEnd", "H" + kEnd + "\n\n", "H\r\nMarlix> "}),
    marlix::test::CaseName());

// Runs the same monitor twice, so the second call resumes the open pass. Its times go on from the
// first run's, as virtual time does not start again.
TEST(Loader, ModeFollowsThePass) {
  TBoardMonitor monitor;
  RunMonitor(monitor, {{0ms, "H" + kExampleH + "\r\n"}}, 1s);
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kLoading);
  EXPECT_EQ(monitor.ProgramDigit(), '\0');
  // The end record closes pass H, and the mode is back to kMonitor at once, although pass L has
  // not come.
  RunMonitor(monitor, {{2s, kEnd + "\r"}}, 3s);
  EXPECT_EQ(monitor.CurrentMode(), TBoardMonitor::Mode::kMonitor);
}

}  // namespace
}  // namespace marlix::board
