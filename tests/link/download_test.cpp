#include "download.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board_link.h"
#include "named_case.h"
#include "recording_desktop.h"
#include "scripted_device.h"

namespace marlix {
namespace {

using test::RecordingDesktop;
using test::ScriptedDevice;
using test::ScriptedPort;
using test::VirtualClockScope;

// An open file over text, as the download commands hand it over.
class MemFile {
 public:
  explicit MemFile(const std::string& text) : text_(text) {
    file_ = fmemopen(text_.data(), text_.size(), "r");
  }
  ~MemFile() { std::fclose(file_); }
  std::FILE* get() const { return file_; }

 private:
  std::string text_;
  std::FILE* file_;
};

// A data record of the given bytes with its proper checksum.
std::string Record(unsigned address, const std::vector<unsigned>& bytes, unsigned type = 0) {
  char text[16];
  std::string line = ":";
  unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(text, sizeof text, "%02X%04X%02X", static_cast<unsigned>(bytes.size()), address, type);
  line += text;
  for (unsigned b : bytes) {
    std::snprintf(text, sizeof text, "%02X", b);
    line += text;
    sum += b;
  }
  std::snprintf(text, sizeof text, "%02X", (256 - (sum & 0xFF)) & 0xFF);
  return line + text + "\n";
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    CommId = port.id();
    // The monitor answers the wake-up at once.
    port->onWrite = [](ScriptedDevice& device, const std::string& written) {
      if (written == "\r\n") device.Feed("\r\nMarlix> ");
    };
  }
  void TearDown() override { CommId = -1; }

  int16_t Run(const std::string& text, DownloadProgress* progress = nullptr) {
    MemFile file(text);
    return DownloadObjectFile(&owner, file.get(), CommId, progress);
  }

  std::vector<std::string> WrittenPieces() const {
    std::vector<std::string> pieces;
    for (const auto& w : port->writes) pieces.push_back(w.bytes);
    return pieces;
  }

  int owner = 0;
  VirtualClockScope clock{0};
  RecordingDesktop desktop;
  ScriptedPort port;
};

TEST_F(Download, EndRecordAloneGoesOutInBothPasses) {
  EXPECT_EQ(Run(":00000001FF\n"), 0);
  const std::vector<std::string> expected{"R", "\r\n", "R", "H", ":00000001FF\r\n", "L", ":00000001FF\r\n", "G"};
  EXPECT_EQ(WrittenPieces(), expected);
  EXPECT_TRUE(desktop.messages.empty());
}

struct EncodingCase : test::NamedCase {
  std::string file;
  std::string passH;  // first record line of each pass
  std::string passL;
};

class DownloadEncoding : public Download, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(DownloadEncoding, ReencodesEachRecordPerPass) {
  const EncodingCase& c = GetParam();
  ASSERT_EQ(Run(c.file), 0);
  const auto pieces = WrittenPieces();
  ASSERT_GE(pieces.size(), 8u);
  EXPECT_EQ(pieces[4], c.passH + "\r\n");
  const auto l = std::find(pieces.begin(), pieces.end(), "L");
  ASSERT_NE(l, pieces.end());
  EXPECT_EQ(*(l + 1), c.passL + "\r\n");
  EXPECT_EQ(pieces.back(), "G");
}

INSTANTIATE_TEST_SUITE_P(
    Records, DownloadEncoding,
    ::testing::Values(
        EncodingCase{"WorkedExample", ":0400100012345678D8\n:00000001FF\n", ":0200080012568E", ":0200080034784A"},
        EncodingCase{"LowerCaseInputUpperCaseOutput", ":0400100012345678d8\n:00000001ff\n", ":0200080012568E",
                     ":0200080034784A"},
        EncodingCase{"OddAddressRoundsDownToTheWord", Record(0x0011, {0x12, 0x34}) + ":00000001FF\n",
                     ":0100080012E5", ":0100080034C3"},
        EncodingCase{"SumOfAMultipleOf256GivesChecksum00", Record(0x0000, {0xFF, 0x01}) + ":00000001FF\n",
                     ":01000000FF00", ":0100000001FE"},
        EncodingCase{"CrLfLineEnds", ":0400100012345678D8\r\n:00000001FF\r\n", ":0200080012568E",
                     ":0200080034784A"}),
    test::CaseName());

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
  const std::string file = Record(0, {1, 2}) + Record(2, {3, 4}) + ":00000001FF\n";
  ASSERT_EQ(Run(file), 0);
  std::vector<uint32_t> ticks;
  for (const auto& w : port->writes) ticks.push_back(w.tick);
  const std::vector<uint32_t> expected{0, 6, 8, 14, 16, 18, 20, 25, 27, 29, 31, 21 + 4 * kRecords};
  EXPECT_EQ(ticks, expected);
}

std::string ManyRecords(int n) {
  std::string file;
  for (int i = 0; i < n; ++i) file += Record(static_cast<unsigned>(2 * i) & 0xFFFF, {0x12, 0x34});
  return file + ":00000001FF\n";
}

TEST_F(Download, A1001RecordFileIsSentCompletely) {
  ASSERT_EQ(Run(ManyRecords(1000)), 0);
  // R, CR LF, R, then 1 + 1001 lines per pass, then G.
  EXPECT_EQ(port->writes.size(), 3u + 2u * 1002u + 1u);
  EXPECT_EQ(port->writes.back().bytes, "G");
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(Download, A1002RecordFileStopsInTheFirstPass) {
  EXPECT_EQ(Run(ManyRecords(1001)), -1);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Error #1 in .OBJ format");
  EXPECT_EQ(desktop.messages[0].caption, "File Error");
  EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
  EXPECT_EQ(desktop.messages[0].owner, &owner);
  const auto pieces = WrittenPieces();
  EXPECT_EQ(pieces.size(), 4u + 1001u);  // R, CR LF, R, H and 1001 records
  EXPECT_EQ(std::count(pieces.begin(), pieces.end(), "L"), 0);
  EXPECT_EQ(std::count(pieces.begin(), pieces.end(), "G"), 0);
  EXPECT_EQ(desktop.waitCursorDepth, 0);
  EXPECT_EQ(desktop.waitCursorCalls, 2);
}

TEST_F(Download, SilenceAfterTheWakeUpSendsNothingMore) {
  port->onWrite = nullptr;
  EXPECT_EQ(Run(":00000001FF\n"), -1);
  const std::vector<std::string> expected{"R", "\r\n"};
  EXPECT_EQ(WrittenPieces(), expected);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Marlix not responding.\n\rCheck serial connection.");
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(desktop.waitCursorCalls, 0);
}

struct MalformedCase : test::NamedCase {
  std::string file;
  std::string message;
};

class DownloadRefuses : public Download, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(DownloadRefuses, MalformedFilesBeforeAnythingIsSent) {
  const MalformedCase& c = GetParam();
  EXPECT_EQ(Run(c.file), -1);
  EXPECT_TRUE(port->writes.empty());
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, c.message);
  EXPECT_EQ(desktop.messages[0].caption, "File Error");
  EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
  EXPECT_EQ(desktop.waitCursorCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DownloadRefuses,
    ::testing::Values(
        MalformedCase{"NotHexadecimal", ":0400100012G45678D8\n:00000001FF\n",
                      "Line 1: the data is not hexadecimal ('G' at column 12)"},
        MalformedCase{"OddCount", ":0300100012345623\n:00000001FF\n",
                      "Line 1: odd byte count 03 (the board takes whole 16-bit words)"},
        MalformedCase{"CountAboveTheLimit", ":6C000000" + std::string(216, '0') + "94\n:00000001FF\n",
                      "Line 1: byte count 6C is above the limit of 107 bytes a record"},
        MalformedCase{"CountWithASign", ":-2000000\n:00000001FF\n", "Line 1: the byte count has a sign"},
        MalformedCase{"LineCutShort", ":04001000123456\n:00000001FF\n", "Line 1: the line ends inside the data"},
        MalformedCase{"ChecksumMismatch", ":0400100012345678D9\n:00000001FF\n", "Line 1: checksum D9 found, D8 expected"},
        MalformedCase{"NoEndRecord", ":0400100012345678D8\n", "Line 2: the file ends before its end record"},
        MalformedCase{"EmptyFile", "", "Line 1: the file ends before its end record"},
        MalformedCase{"NoColon", "0400100012345678D8\n", "Line 1: a record must start with ':'"},
        MalformedCase{"TextAfterChecksum", ":00000001FF junk\n", "Line 1: unexpected text after the checksum at column 12"}),
    test::CaseName());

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
  EXPECT_EQ(progress.total, 6);
  EXPECT_EQ(progress.passes, "H");
  EXPECT_TRUE(progress.ended);
  const auto pieces = WrittenPieces();
  EXPECT_EQ(pieces.size(), 4u + 2u);
  EXPECT_EQ(desktop.waitCursorDepth, 0);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Download cancelled");
}

TEST_F(Download, ADeviceThatStopsTakingBytesEndsTheDownloadWithoutLosingTheLine) {
  port->onWrite = [](ScriptedDevice& device, const std::string& written) {
    if (written == "\r\n") device.Feed("\r\nMarlix> ");
    if (written == "R" && device.writes.size() == 3) device.refuseWrites = true;
  };
  EXPECT_EQ(Run(":00000001FF\n"), -1);
  const std::vector<std::string> expected{"R", "\r\n", "R"};
  EXPECT_EQ(WrittenPieces(), expected);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text.rfind("The line stopped taking bytes: ", 0), 0u) << desktop.messages[0].text;
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(desktop.waitCursorDepth, 0);
}

TEST(AppendHexByte, WritesTheLowByteInUpperCase) {
  struct Case {
    uint16_t value;
    const char* text;
  };
  for (const Case c : {Case{0x00, "00"}, Case{0x0A, "0A"}, Case{0xFF, "FF"}, Case{0x100, "00"}, Case{0x1AB, "AB"}}) {
    RecordLine[0] = ':';
    RecordLine[1] = '\0';
    AppendHexByte(c.value);
    EXPECT_STREQ(RecordLine.data() + 1, c.text) << c.value;
  }
}

}  // namespace
}  // namespace marlix
