/*
 * Drives whole object-file downloads through a board line over a scripted port and checks the
 * exact writes, their ticks, the return value and the messages shown. Text is turned into an open
 * stream, the download sends its records in an H pass and an L pass, and the port's write handler
 * feeds back what a board would answer. SetUp installs the handler of a healthy board; tests of a
 * silent, garbling or stalled one replace it before they start the download. The parameterised
 * cases pair a file's text with either the records expected on the wire or the exact refusal.
 */
#include "download.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "board_link.h"
#include "named_case.h"
#include "object_file.h"
#include "recording_desktop.h"
#include "scripted_device.h"

namespace marlix {
namespace {

using test::RecordingDesktop;
using test::ScriptedDevice;
using test::ScriptedPort;

// An open file over text, as the download commands hand it over; with a pattern, the text is
// followed by the pattern repeated for ever, as a device or an endless stream gives it.
class MemFile {
 public:
  explicit MemFile(const std::string& text, const std::string& forever = {}) : text_(text), forever_(forever) {
    // The callbacks stand in the order read, write, seek, close. With no close callback, fclose
    // releases the stream alone. The cookie is this object's own address, so the object has to
    // stay where it is while the stream is in use, which is why copying is deleted below.
    file_ = fopencookie(this, "r", cookie_io_functions_t{&MemFile::Read, nullptr, &MemFile::Seek, nullptr});
  }
  ~MemFile() { std::fclose(file_); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  std::FILE* get() const { return file_; }

 private:
  // Copies from pos_ onwards, first out of the text and then out of the pattern. A return of 0 is
  // what tells stdio that the file has ended; with a pattern that cannot happen, since a request
  // is then filled whole.
  static ssize_t Read(void* cookie, char* buffer, size_t size) {
    auto* self = static_cast<MemFile*>(cookie);
    size_t n = 0;
    for (; n < size; ++n, ++self->pos_) {
      if (self->pos_ < self->text_.size()) {
        buffer[n] = self->text_[self->pos_];
      } else if (!self->forever_.empty()) {
        // Counting from the end of the text makes the pattern start at its first byte. After 3
        // bytes of text with the pattern "\r\n", position 3 gives index 0 and position 6 gives 3 %
        // 2 = 1, the line feed.
        buffer[n] = self->forever_[(self->pos_ - self->text_.size()) % self->forever_.size()];
      } else {
        break;
      }
    }
    return static_cast<ssize_t>(n);
  }
  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto* self = static_cast<MemFile*>(cookie);
    // Absolute seeks are enough to rewind between the passes; one relative to the current position
    // or the end fails. For SEEK_SET the offset passed in already is the new position, so it needs
    // no update for stdio to read back.
    if (whence != SEEK_SET || *offset < 0) return -1;
    self->pos_ = static_cast<size_t>(*offset);
    return 0;
  }

  std::string text_, forever_;
  size_t pos_ = 0;
  std::FILE* file_;
};

// A data record of the given bytes with its proper checksum.
std::string Record(unsigned address, const std::vector<unsigned>& bytes, unsigned type = 0) {
  char text[16];
  std::string line = ":";
  // The checksum covers the count, both address bytes, the type and the data, so the header goes
  // into the sum here and the data bytes are added as they are printed.
  unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(text, sizeof text, "%02X%04X%02X", static_cast<unsigned>(bytes.size()), address, type);
  line += text;
  for (unsigned b : bytes) {
    std::snprintf(text, sizeof text, "%02X", b);
    line += text;
    sum += b;
  }
  // Two's complement of the sum's low byte. For 12 34 56 78 at 0010 the sum is 128 hex, its low
  // byte 28, and the checksum D8. The outer mask turns the 256 of a zero low byte into 00; without
  // it three digits would be printed.
  std::snprintf(text, sizeof text, "%02X", (256 - (sum & 0xFF)) & 0xFF);
  return line + text + "\n";
}

class Download : public ::testing::Test {
 protected:
  // The handler runs on a write and feeds the answer straight back into the device. "R" gets no
  // answer, and the records are taken in silence, so the only echoes are those of the two pass
  // letters.
  void SetUp() override {
    // The monitor answers the wake-up at once and echoes each pass letter.
    port->onWrite = [](ScriptedDevice& device, const std::string& written) {
      if (written == "\r\n") device.Feed("\r\nMarlix> ");
      if (written == "H" || written == "L") device.Feed(written);
    };
  }
  // The stream lives just as long as the call, so the download must be finished with it on return.
  // The fixture's owner address serves as the message owner, which the refusal cases compare.
  int16_t Run(const std::string& text, DownloadProgress* progress = nullptr) {
    MemFile file(text);
    return line.DownloadObjectFile(&owner, file.get(), progress);
  }

  // Keeps one string per write instead of joining them, so a test also notices when the same bytes
  // leave in different portions. The ticks are dropped here; the timing test reads them from
  // port->writes itself.
  std::vector<std::string> WrittenPieces() const {
    std::vector<std::string> pieces;
    for (const auto& w : port->writes) pieces.push_back(w.bytes);
    return pieces;
  }

  int owner = 0;
  VirtualTickClock clock{0};
  RecordingDesktop desktop;
  // Members are built in the order they are declared: clock has to come before line, and line
  // before port, because each is handed to the next one's constructor. Destruction runs the other
  // way, so the port goes first.
  TBoardLine line{clock};
  ScriptedPort port{line};
};

// The smallest file that loads. The end record has no data to split, so both passes carry it
// unchanged, and its line feed from the file becomes CR LF on the wire.
TEST_F(Download, EndRecordAloneGoesOutInBothPasses) {
  EXPECT_EQ(Run(":00000001FF\n"), 0);
  const std::vector<std::string> expected{"R", "\r\n", "R", "H", ":00000001FF\r\n", "L", ":00000001FF\r\n", "G"};
  EXPECT_EQ(WrittenPieces(), expected);
  EXPECT_TRUE(desktop.messages.empty());
}

// One word a record, at byte addresses 0, 2, 4 and so on. The mask keeps the address at the four
// digits a record has room for; it first matters at i = 32768. The end record comes on top of n.
std::string ManyRecords(int n) {
  std::string file;
  for (int i = 0; i < n; ++i) file += Record(static_cast<unsigned>(2 * i) & 0xFFFF, {0x12, 0x34});
  return file + ":00000001FF\n";
}

// The worked example: 2 words at word 0008, then the end record.
constexpr char kData[] = ":0400100012345678D8";
// Halved for the board, the data record above becomes count 02 at word address 0008. Pass H takes
// the first byte of each word, 12 and 56, with checksum 8E; pass L takes 34 and 78, with checksum
// 4A. These are the defaults of Loads.
constexpr char kEnd[] = ":00000001FF";
const std::string kProgram = std::string(kData) + "\n" + kEnd + "\n";

// One file and its outcome. An empty refusal marks a file that loads, and only then do records,
// passH and passL count. The members with initialisers may be left off the end of a braced list,
// as Loads does with forever.
struct ObjectFileCase : test::NamedCase {
  std::string file;
  std::string refusal;       // the File Error of a file refused before anything is sent; empty when it loads
  size_t records = 0;        // what a loading file sends a pass: its records, the end record included
  std::string passH = {};    // and the first record line of each pass
  std::string passL = {};
  std::string forever = {};  // bytes repeated without end after the file's text
};

// The defaults fit any spelling of the worked example, so a case that differs only in line ends,
// blanks or trailing text names just its file. The count of 2 is the data record plus the end
// record.
ObjectFileCase Loads(const char* name, std::string file, size_t records = 2, std::string passH = ":0200080012568E",
                     std::string passL = ":0200080034784A") {
  return {name, std::move(file), {}, records, std::move(passH), std::move(passL)};
}

// The record count and pass lines stay empty, since the test returns before it looks at them.
ObjectFileCase Refused(const char* name, std::string file, std::string refusal, std::string forever = {}) {
  return {name, std::move(file), std::move(refusal), 0, {}, {}, std::move(forever)};
}

class DownloadOfFile : public Download, public ::testing::WithParamInterface<ObjectFileCase> {};

TEST_P(DownloadOfFile, SendsWhatAlwaysLoadedAndRefusesTheRestBeforeAnythingIsSent) {
  const ObjectFileCase& c = GetParam();
  // Built here rather than through Run, which has no parameter for an endless pattern.
  MemFile file(c.file, c.forever);
  const int16_t result = line.DownloadObjectFile(&owner, file.get());
  const auto pieces = WrittenPieces();
  if (!c.refusal.empty()) {
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(pieces.empty()) << pieces.size() << " writes";
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, c.refusal);
    EXPECT_EQ(desktop.messages[0].caption, "File Error");
    EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
    EXPECT_EQ(desktop.messages[0].owner, &owner);
    // The wait cursor is not touched either: a refusal comes before the download shows itself as
    // busy.
    EXPECT_EQ(desktop.waitCursorCalls, 0);
    return;
  }
  EXPECT_EQ(result, 0);
  // The text after << is evaluated only when the check fails, and then there is a message, so the
  // index does not reach into an empty list.
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  // R, CR LF, R; H and its records; L and its records; G.
  ASSERT_EQ(pieces.size(), 3 + 2 * (1 + c.records) + 1);
  // The size asserted above keeps these indices in range. With 2 records there are 10 pieces: H at
  // 3, its records at 4 and 5, L at 6, its records at 7 and 8, and G at 9.
  EXPECT_EQ(pieces[3], "H");
  EXPECT_EQ(pieces[4], c.passH + "\r\n");
  EXPECT_EQ(pieces[3 + c.records], std::string(kEnd) + "\r\n");
  EXPECT_EQ(pieces[4 + c.records], "L");
  EXPECT_EQ(pieces[5 + c.records], c.passL + "\r\n");
  EXPECT_EQ(pieces.back(), "G");
}

// The longest record a line can hold: 106 bytes (53 words) of zeros.
const std::string kLongest = ":6A000000" + std::string(212, '0') + "96";
// Half the count and half the digits: 53 is 35 hex, and 100 - 35 gives CB. High and low bytes are
// all zero, so both passes send this same line. The byte limit is 107, but odd counts are refused,
// which makes 106 the largest that loads.
const std::string kLongestPass = ":35000000" + std::string(106, '0') + "CB";

// Several cases sit on a boundary. A pass takes 1001 records with the end record, so 1000 data
// records load and 1001 do not. The longest record with 30 blanks is 253 characters and fits in
// 256; 250 blanks before an end record make 261 and do not. Columns count from 1, so the G is at
// column 12. The size limit trips once more than kMaxObjectFileBytes are read, which is one line
// per byte for "\n" but one per two bytes for "\r\n", hence the different line numbers.
INSTANTIATE_TEST_SUITE_P(
    Files, DownloadOfFile,
    ::testing::Values(
        Loads("WorkedExample", kProgram),
        Loads("LowerCaseInputUpperCaseOutput", ":0400100012345678d8\n:00000001ff\n"),
        Loads("OddAddressRoundsDownToTheWord", Record(0x0011, {0x12, 0x34}) + kEnd + "\n", 2, ":0100080012E5",
              ":0100080034C3"),
        Loads("SumOfAMultipleOf256GivesChecksum00", Record(0x0000, {0xFF, 0x01}) + kEnd + "\n", 2, ":01000000FF00",
              ":0100000001FE"),
        Loads("LongestRecord", kLongest + "\n" + kEnd + "\n", 2, kLongestPass, kLongestPass),
        Loads("TheMostRecordsAPassSends", ManyRecords(1000), 1001, ":0100000012ED", ":0100000034CB"),
        // What stored files hold and the line-by-line reading always took.
        Loads("CrLfLineEnds", std::string(kData) + "\r\n" + kEnd + "\r\n"),
        Loads("CrOnlyLineEnds", std::string(kData) + "\r" + kEnd + "\r"),
        Loads("ByteOrderMark", "\xEF\xBB\xBF" + kProgram),
        Loads("CtrlZAfterTheLastLineBreak", std::string(kData) + "\r\n" + kEnd + "\r\n\x1A"),
        Loads("CtrlZRightAfterTheEndRecord", std::string(kData) + "\n" + kEnd + "\x1A"),
        Loads("TextAfterTheEndRecordOnItsLine", std::string(kData) + "\n" + kEnd + " ; end of the program\n"),
        Loads("TextOnTheLinesAfterTheEndRecord", kProgram + "this is never read\n:zz\n" + std::string(3, '\0')),
        Loads("BlanksAndTabsAtTheEndOfLines", std::string(kData) + " \t \n" + kEnd + "\t\n"),
        Loads("BlanksAtTheEndOfTheLongestRecord", kLongest + std::string(30, ' ') + "\n" + kEnd + "\n", 2,
              kLongestPass, kLongestPass),
        Loads("BlankLines", "\n\n" + std::string(kData) + "\n\n  \n\t\r\n" + kEnd + "\n"),
        Loads("BlanksBeforeARecord", "  " + std::string(kData) + "\n\t" + kEnd + "\n"),
        Loads("NoLineBreakAfterTheEndRecord", std::string(kData) + "\n" + kEnd),
        // Corrupted data, and files a download cannot use.
        Refused("NotHexadecimal", ":0400100012G45678D8\n:00000001FF\n",
                "Line 1: the data is not hexadecimal ('G' at column 12)"),
        Refused("OddCount", ":0300100012345623\n:00000001FF\n",
                "Line 1: odd byte count 03 (the board takes whole 16-bit words)"),
        Refused("CountAboveTheLimit", ":6C000000" + std::string(216, '0') + "94\n:00000001FF\n",
                "Line 1: byte count 6C is above the limit of 107 bytes a record"),
        Refused("CountWithASign", ":-2000000\n:00000001FF\n", "Line 1: the byte count has a sign"),
        Refused("LineCutShort", ":04001000123456\n:00000001FF\n", "Line 1: the line ends inside the data"),
        Refused("RecordCutShortByTheEndOfTheFile", ":04001000123456", "Line 1: the line ends inside the data"),
        Refused("ChecksumMismatch", ":0400100012345678D9\n:00000001FF\n", "Line 1: checksum D9 found, D8 expected"),
        Refused("ChecksumMismatchOfTheEndRecord", std::string(kData) + "\n:00000001FE\n",
                "Line 2: checksum FE found, FF expected"),
        Refused("TextAfterADataRecord", std::string(kData) + " junk\n" + kEnd + "\n",
                "Line 1: unexpected text after the checksum at column 21"),
        Refused("NoEndRecord", ":0400100012345678D8\n", "Line 2: the file ends before its end record"),
        Refused("CtrlZBeforeTheEndRecord", std::string(kData) + "\n\x1A" + kEnd + "\n",
                "Line 2: the file ends before its end record"),
        Refused("EmptyFile", "", "Line 1: the file ends before its end record"),
        Refused("NoColon", "0400100012345678D8\n", "Line 1: a record must start with ':'"),
        Refused("ZerosOfASparseFile", std::string(4096, '\0'), "Line 1: a record must start with ':'"),
        Refused("MoreRecordsThanAPassSends", ManyRecords(1001), "Error #1 in .OBJ format"),
        Refused("LineLongerThanAnyRecord", std::string(250, ' ') + kEnd + "\n",
                "Line 1: the line is longer than 256 characters"),
        Refused("NoEndRecordInTheFirstMegabyte", std::string(kMaxObjectFileBytes + 1, '\n') + kEnd + "\n",
                "Line " + std::to_string(kMaxObjectFileBytes + 2) + ": no end record in the first " +
                    std::to_string(kMaxObjectFileBytes) + " bytes of the file"),
        // Streams without end: each is refused as soon as it shows what it is.
        Refused("EndlessZeros", "", "Line 1: a record must start with ':'", std::string(1, '\0')),
        Refused("EndlessRecords", "", "Error #1 in .OBJ format", Record(0, {0x12, 0x34})),
        Refused("EndlessBlankLines", "", "Line " + std::to_string(kMaxObjectFileBytes / 2 + 2) +
                                             ": no end record in the first " + std::to_string(kMaxObjectFileBytes) +
                                             " bytes of the file",
                "\r\n"),
        Refused("EndlessBlanks", "", "Line 1: the line is longer than 256 characters", " ")),
    test::CaseName());


// Type 02 ends the file just as type 01 does. The last line would be refused for its missing colon
// if it were read, so the result 0 shows that reading stopped before it.
TEST_F(Download, Type02EndsThePassAndIsSentAsItIs) {
  EXPECT_EQ(Run(Record(0, {0xAA, 0xBB}) + ":00000002FE\n" + "this is never read\n"), 0);
  const std::vector<std::string> expected{"R", "\r\n", "R", "H", ":01000000AA55\r\n", ":00000002FE\r\n",
                                          "L", ":01000000BB44\r\n", ":00000002FE\r\n", "G"};
  EXPECT_EQ(WrittenPieces(), expected);
}

TEST_F(Download, EveryWriteLeavesOnItsTick) {
  // Each wait of n ticks ends n + 1 boundaries after it began: 6 + 2 for the wake-up, 6 after
  // the second "R", 2 after "H", 2 per record, 3 after the rewind, 2 after "L", 2 per record.
  constexpr uint32_t kRecords = 3;
  // Two data records and the end record, which make up kRecords.
  const std::string file = Record(0, {1, 2}) + Record(2, {3, 4}) + ":00000001FF\n";
  ASSERT_EQ(Run(file), 0);
  std::vector<uint32_t> ticks;
  for (const auto& w : port->writes) ticks.push_back(w.tick);
  // The last record of pass H leaves at 20; its own 2 and the rewind's 3 put L at 25. The final G
  // comes after the fixed waits, 6 + 2 + 6 + 2 + 3 + 2 = 21, plus 4 per record because each is
  // sent twice: 21 + 12 = 33.
  const std::vector<uint32_t> expected{0, 6, 8, 14, 16, 18, 20, 25, 27, 29, 31, 21 + 4 * kRecords};
  EXPECT_EQ(ticks, expected);
}

TEST_F(Download, SilenceAfterTheWakeUpSendsNothingMore) {
  // Without a handler the device feeds nothing back, so the download gives up at the wake-up,
  // before the second "R" and before any wait cursor.
  port->onWrite = nullptr;
  EXPECT_EQ(Run(":00000001FF\n"), -1);
  const std::vector<std::string> expected{"R", "\r\n"};
  EXPECT_EQ(WrittenPieces(), expected);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Marlix not responding.\n\rCheck serial connection.");
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(desktop.waitCursorCalls, 0);
}

// Everything goes out as it always does; what the board sent back shows whether it took it.
struct NotTakenCase : test::NamedCase {
  std::function<void(ScriptedDevice&, const std::string&)> board;
  std::string fault;
};

class DownloadNotTaken : public Download, public ::testing::WithParamInterface<NotTakenCase> {};

// A missing echo does not stop the transfer. The verdict comes after G, with its own return code
// instead of the -1 of a download that was broken off.
TEST_P(DownloadNotTaken, IsToldOnceEverythingWasSentAndFailsTheDownload) {
  port->onWrite = GetParam().board;
  EXPECT_EQ(Run(":00000001FF\n"), TBoardLine::kDownloadNotTaken);
  const std::vector<std::string> expected{"R", "\r\n", "R", "H", ":00000001FF\r\n", "L", ":00000001FF\r\n", "G"};
  EXPECT_EQ(WrittenPieces(), expected) << "the bytes on the wire are those of a download that worked";
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "The board did not take the download: " + GetParam().fault + ".\n\rCheck the board.");
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(desktop.waitCursorDepth, 0);
}

// The echo that is missing first gives the fault its name: a board that echoes only L is blamed
// for pass H. Any answer gets past the wake-up, so the garbage board still receives the full
// sequence although it never shows a prompt. Control bytes appear as \x escapes in the message.
INSTANTIATE_TEST_SUITE_P(
    Boards, DownloadNotTaken,
    ::testing::Values(
        NotTakenCase{{"StopsReadingAfterTheFirstRecord"},
                     [](ScriptedDevice& device, const std::string& written) {
                       if (written == "\r\n") device.Feed("\r\nMarlix> ");
                       if (written == "H") device.Feed("H");
                     },
                     "it did not echo pass L and sent nothing after its echo of pass H"},
        NotTakenCase{{"AnswersGarbage"},
                     [](ScriptedDevice& device, const std::string&) { device.Feed(std::string("#\x01", 2)); },
                     "it did not echo pass H; all it sent was \"#\\x01#\\x01#\\x01#\\x01#\\x01#\\x01#\\x01\""},
        NotTakenCase{{"EchoesTheLowPassOnly"},
                     [](ScriptedDevice& device, const std::string& written) {
                       if (written == "\r\n") device.Feed("\r\nMarlix> ");
                       if (written == "L") device.Feed("L");
                     },
                     "it did not echo pass H; all it sent was \"\\x0D\\x0AMarlix> L\""}),
    test::CaseName());

// Notes what the download reports and asks to cancel once after_ records have been reported sent.
// Since lastSent starts at 0, an after_ of 0 would cancel at the first question.
class CancellingProgress : public DownloadProgress {
 public:
  explicit CancellingProgress(int after) : after_(after) {}
  void Begin(int records) override { total = records; }
  void Pass(char letter) override { passes += letter; }
  void Sent(int sent) override { lastSent = sent; }
  bool Cancelled() override { return lastSent >= after_; }
  void End() override { ended = true; }
  int total = 0, lastSent = 0;
  std::string passes;
  bool ended = false;

 private:
  int after_;
};

TEST_F(Download, CancelStopsAfterTheRecordBeingSent) {
  CancellingProgress progress(2);
  EXPECT_EQ(Run(ManyRecords(5), &progress), -1);
  // Five data records and the end record: the total is that of one pass, not of both.
  EXPECT_EQ(progress.total, 6);
  EXPECT_EQ(progress.passes, "H");
  EXPECT_TRUE(progress.ended);
  const auto pieces = WrittenPieces();
  // The wake-up, "R", "H", the two records; then "R" takes the board back to its monitor.
  ASSERT_EQ(pieces.size(), 4u + 2u + 1u);
  // Neither L nor G may follow a cancel; the closing "R" comes straight after the second record.
  EXPECT_EQ(pieces.back(), "R");
  EXPECT_EQ(pieces[5].substr(0, 1), ":");
  EXPECT_EQ(desktop.waitCursorDepth, 0);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Download cancelled");
}

TEST_F(Download, ADeviceThatStopsTakingBytesEndsTheDownloadWithoutLosingTheLine) {
  port->onWrite = [](ScriptedDevice& device, const std::string& written) {
    if (written == "\r\n") device.Feed("\r\nMarlix> ");
    // The current write is already in device.writes when the handler runs, so size 3 picks the
    // second "R" and not the first. That "R" is still recorded; the "H" after it is refused and
    // leaves no trace in the pieces.
    if (written == "R" && device.writes.size() == 3) device.refuseWrites = true;
  };
  EXPECT_EQ(Run(":00000001FF\n"), -1);
  const std::vector<std::string> expected{"R", "\r\n", "R"};
  EXPECT_EQ(WrittenPieces(), expected);
  ASSERT_EQ(desktop.messages.size(), 1u);
  // rfind from position 0 tests for a prefix; the reason that follows it is left open.
  EXPECT_EQ(desktop.messages[0].text.rfind("The line stopped taking bytes: ", 0), 0u) << desktop.messages[0].text;
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(desktop.waitCursorDepth, 0);
}

TEST(AppendHexByte, WritesTheLowByteInUpperCase) {
  struct Case {
    uint16_t value;
    const char* text;
  };
  // Values above FF lose their upper bits: 1AB gives AB and 100 gives 00. The 0A case pins the
  // leading zero. A new record each time keeps the digits of one case out of the next.
  for (const Case c : {Case{0x00, "00"}, Case{0x0A, "0A"}, Case{0xFF, "FF"}, Case{0x100, "00"}, Case{0x1AB, "AB"}}) {
    TRecordLine record;
    record.Start();
    record.AppendHexByte(c.value);
    EXPECT_EQ(record.Text(), std::string(":") + c.text) << c.value;
  }
}

}  // namespace
}  // namespace marlix
