// The session log: the raw form byte for byte as the line gave it (NUL bytes and trims
// notwithstanding), the text form's stamped and marked lines, the stamp itself, and a write
// that fails closing the log with the file and the reason.

#include "session_log.h"

#include <stdlib.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "comm.h"
#include "console_reader.h"
#include "line_log.h"
#include "named_case.h"
#include "recording_desktop.h"
#include "saved_globals.h"
#include "scratch_dir.h"
#include "scripted_device.h"

namespace marlix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Milliseconds since the epoch, with a fraction that is not zero so that a stamp that loses its
// milliseconds shows up: the UTC row below expects 12:03:27.412.
const Clock::time_point kStart = Clock::time_point(std::chrono::milliseconds(1715947407412));

// Binary mode brings CR, LF and NUL bytes through unchanged. A file that cannot be opened reads as
// an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

/** A clock that moves on by a millisecond every time it is read. */
struct SteppingClock {
  // Counts the readings, so the first gives kStart, the second kStart plus 1 ms, and a stamp tells
  // which reading it came from.
  int reads = 0;
  Clock::time_point operator()() { return kStart + std::chrono::milliseconds(reads++); }
};

/** A zone for the life of the object. */
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. The C
    // library takes up the new zone at tzset.
    if (const char* old = ::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (old_.empty()) ::unsetenv("TZ");
    else ::setenv("TZ", old_.c_str(), 1);
    ::tzset();
  }

 private:
  std::string old_;
};

struct ZoneCase : test::NamedCase {
  const char* zone;
  const char* stamp;
};

class StampTable : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(StampTable, IsLocalTimeInIso8601WithMillisecondsAndTheOffset) {
  const ZoneScope zone(GetParam().zone);
  EXPECT_EQ(TSessionLog::Stamp(kStart), GetParam().stamp);
}

// The rules are spelled out in POSIX form, so no zone database is needed. Their sign runs opposite
// to the stamp's: CET-1 lies one hour east and its summer time makes that +02:00, while 3:30 lies
// west, so 12:03 UTC becomes 08:33.
INSTANTIATE_TEST_SUITE_P(
    Log, StampTable,
    ::testing::Values(ZoneCase{"Utc", "UTC0", "2024-05-17T12:03:27.412+00:00"},
                      ZoneCase{"SummerTimeEast", "CET-1CEST,M3.5.0,M10.5.0/3", "2024-05-17T14:03:27.412+02:00"},
                      ZoneCase{"HalfHourWest", "<-0330>3:30", "2024-05-17T08:33:27.412-03:30"}),
    test::CaseName());

// One event of a session: bytes the console showed of a read, or a character typed.
struct Event {
  bool typed;
  std::string bytes;
};
Event Rx(std::string bytes) { return {false, std::move(bytes)}; }
Event Tx(std::string bytes) { return {true, std::move(bytes)}; }

struct TextCase : test::NamedCase {
  std::vector<Event> events;
  // The file's lines, each with the number of the clock reading its stamp is, or -1 for a line
  // that goes on from the one before.
  std::vector<std::pair<int, std::string>> lines;
};

class TextForm : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextForm, StampsEveryLineAndMarksWhatWasTyped) {
  const ZoneScope zone("UTC0");
  test::ScratchDir dir;
  SteppingClock clock;
  // Passed by reference so that copies of the callable still share one count of readings.
  TSessionLog log(std::ref(clock));
  ASSERT_TRUE(log.Open(dir / "session.txt", TLogForm::Text).Ok);
  for (const Event& e : GetParam().events) {
    if (e.typed) {
      // Typed takes one character a call, while Received below takes a whole read; the difference
      // shows in how often the clock is read.
      for (const char c : e.bytes) log.Typed(static_cast<uint8_t>(c));
    } else {
      log.Received(e.bytes);
    }
  }
  log.Close();
  std::string expected;
  // The expected stamps come from Stamp itself, whose format StampTable checks; here only the
  // choice of reading, the marks and the text are at stake.
  for (const auto& [reading, text] : GetParam().lines)
    expected += TSessionLog::Stamp(kStart + std::chrono::milliseconds(reading)) + text + "\n";
  EXPECT_EQ(ReadAll(dir / "session.txt"), expected);
}

// The clock is read when a line begins, not for each byte. In the typed case the prompt takes
// reading 0, the three letters of dir share reading 1, and both lines of the answer share reading
// 2. Typing ends the unfinished prompt line, and the LF that answers the typed CR completes that
// break instead of adding an empty line. Text still open at the end, such as d, gets its newline
// by Close. Control characters become their visible Unicode symbols, BEL being \xE2\x90\x87, and
// Latin-1 becomes UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Log, TextForm,
    ::testing::Values(
        TextCase{"OneStampALineSplitAcrossReads",
                 {Rx("hello\r\nwo"), Rx("rld\r\n")},
                 {{0, "   hello"}, {0, "   world"}}},
        TextCase{"EveryKindOfBreakEndsALine",
                 {Rx("a\rb\nc\r\n\r\nd")},
                 {{0, "   a"}, {0, "   b"}, {0, "   c"}, {0, "   "}, {0, "   d"}}},
        TextCase{"APairSplitAcrossReadsIsOneBreak", {Rx("a\r"), Rx("\nb")}, {{0, "   a"}, {1, "   b"}}},
        TextCase{"TypedLineBetweenPromptAndAnswer",
                 {Rx("> "), Tx("dir\r"), Rx("\nA.OBJ\r\n> ")},
                 {{0, "   > "}, {1, " > dir"}, {2, "   A.OBJ"}, {2, "   > "}}},
        TextCase{"Latin1AndControlsAsTheConsoleShowsThem",
                 {Rx("\xE9\x07\t|"), Tx("\x08")},
                 {{0, "   \xC3\xA9\xE2\x90\x87\t|"}, {1, " > \xE2\x90\x88"}}}),
    test::CaseName());

TEST(SessionLog, AnExistingFileIsAppendedToAndAMissingOneMade) {
  test::ScratchDir dir;
  {
    // The block closes the stream, so the old text is in the file before the log opens it.
    std::ofstream(dir / "old.log", std::ios::binary) << "kept\n";
  }
  TSessionLog log;
  const TSessionLog::TOpened appended = log.Open(dir / "old.log", TLogForm::Raw);
  EXPECT_TRUE(appended.Ok);
  EXPECT_TRUE(appended.Appended);
  log.Arrived(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("new"), 3));
  // Read while the log is still open, so bytes held back until Close would be missing here.
  EXPECT_EQ(ReadAll(dir / "old.log"), "kept\nnew") << "written at once, no buffer of its own";

  // Opened without a Close before it: the same log moves on to another file.
  const TSessionLog::TOpened made = log.Open(dir / "new.log", TLogForm::Raw);
  EXPECT_TRUE(made.Ok);
  EXPECT_FALSE(made.Appended);
  EXPECT_TRUE(fs::exists(dir / "new.log"));
}

struct OpenCase : test::NamedCase {
  const char* file;  // inside the scratch directory
  const char* reason;
};

class OpenFailure : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFailure, TellsWhyAndLogsNothing) {
  test::ScratchDir dir;
  TSessionLog log;
  const TSessionLog::TOpened opened = log.Open((dir / GetParam().file).string(), TLogForm::Text);
  EXPECT_FALSE(opened.Ok);
  EXPECT_EQ(opened.Reason, GetParam().reason);
  EXPECT_FALSE(log.IsOpen());
}

// The reasons are the system's own error texts. The dot names the scratch directory itself, which
// exists but cannot be written as a file.
INSTANTIATE_TEST_SUITE_P(Log, OpenFailure,
                         ::testing::Values(OpenCase{"MissingDirectory", "gone/session.log", "No such file or directory"},
                                           OpenCase{"ADirectory", ".", "Is a directory"}),
                         test::CaseName());

class LogReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current settings are read first so that only the NUL stripping changes and the rest goes
    // back as it was.
    TCommSettings settings;
    ASSERT_TRUE(line.CurrentSettings(settings));
    settings.fNull = true;  // as the board's line is opened
    ASSERT_EQ(line.Devices().SetCommState(settings), 0);
  }
  /** Reads until the line has nothing more. */
  void ReadAllOf() {
    // Goes by what arrived and not by whether the console grew, since NUL bytes add nothing to its
    // text.
    while (ReadLineIntoConsole(line, console, log).Arrived > 0) {
    }
  }
  test::SavedGlobals saved_;
  VirtualTickClock clock;
  TBoardLine line{clock};
  test::ScriptedPort port{line};
  TConsoleModel console;
  test::ScratchDir dir;
  TSessionLog log;
  // Ties the line to the log: Read and DrainComm take no log, so what they read can reach it only
  // this way. Declared last, it is destroyed before the line and the log it refers to.
  TLineLog lineLog{line, log};
};

TEST_F(LogReadTest, TheRawFormIsEveryByteAsItCameNulsIncludedAcrossTrims) {
  ASSERT_TRUE(log.Open(dir / "raw.bin", TLogForm::Raw).Ok);
  std::string sent;
  for (int i = 0; i < 12; ++i) {
    // The NUL is added as a counted string because a "\0" literal would append nothing. Each chunk
    // has its own letter, from a to l, so lost or swapped chunks show up.
    std::string chunk = "line " + std::to_string(i) + std::string(1, '\0') + std::string(3000, 'a' + i) + "\r\n";
    // Adds 0, 1 or 2 more NUL bytes after the line break, so that they also stand between lines.
    chunk += std::string(i % 3, '\0');
    port->Feed(chunk);
    sent += chunk;
  }
  port->Feed(std::string(5000, '\0'));
  sent += std::string(5000, '\0');
  ReadAllOf();
  ASSERT_LT(console.Length(), sent.size()) << "the console has trimmed";
  EXPECT_EQ(console.Text().find('\0'), std::string::npos) << "the console still drops NUL bytes";
  const std::string logged = ReadAll(dir / "raw.bin");
  EXPECT_EQ(logged.size(), sent.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both strings, each over 41000
  // bytes long.
  EXPECT_TRUE(logged == sent) << "the raw log differs from what the line brought";
}

TEST_F(LogReadTest, TheTextFormHoldsWhatTheConsoleShowsNotTheEchoOfWhatWasTyped) {
  const ZoneScope zone("UTC0");
  ASSERT_TRUE(log.Open(dir / "session.txt", TLogForm::Text).Ok);
  port->Feed("> ");
  ReadAllOf();
  // The console must know of the typed character to recognise its echo, and the log is told
  // separately, so both calls come before the echo arrives.
  console.TypeChar('x');
  log.Typed('x');
  // The length 7 carries the string past its NUL. The echoed x and the NUL are left out of the
  // log, so only " ok" remains, and behind the three blanks of the mark it shows four.
  port->Feed(std::string("x\0 ok\r\n", 7));
  ReadAllOf();
  console.TypeChar('\b');
  log.Typed('\b');
  port->Feed("\b");
  ReadAllOf();
  log.Close();
  EXPECT_EQ(console.Text(), "> x ok") << "the Backspace took the line break";
  std::string lines;
  std::istringstream in(ReadAll(dir / "session.txt"));
  // This log runs on the real clock, so its stamps cannot be foretold. They have a fixed width,
  // and cutting that off leaves the mark and the text.
  for (std::string line; std::getline(in, line);) lines += line.substr(TSessionLog::Stamp(kStart).size()) + "|";
  EXPECT_EQ(lines, "   > | > x|    ok| > \xE2\x90\x88|");
}

// An instrument's frames and what a download drains are not the console's, yet they are the
// session's: the text form sums each stretch up in a line of its own, in the order it came.
TEST_F(LogReadTest, TheTextFormSumsUpWhatOtherReadersReadInMarkedLinesInArrivalOrder) {
  ASSERT_TRUE(log.Open(dir / "session.txt", TLogForm::Text).Ok);
  port->Feed("> ");
  ReadAllOf();
  {
    const TLineReader scope(line, "oscilloscope");
    // One byte, 2047 more and the Q make the 2049 bytes of the summary. They are read to the end
    // before the mark, which covers only what has been read so far.
    port->Feed("1" + std::string(2047, '7') + "Q");
    while (line.Read().Arrived > 0) {
    }
    line.MarkTraffic("oscilloscope frame");
    // These two bytes get no mark of their own, so they are summed up under the reader's name,
    // oscilloscope, without the word frame.
    port->Feed(std::string("1\0", 2));
    line.Read();
  }
  {
    // A mark of another reader leaves the oscilloscope's rest alone; the download's bytes end it.
    const TLineReader scope(line, "download");
    // Nothing has been read for the download yet, so this mark writes no line.
    line.MarkTraffic("download");
    port->Feed("R");
    // Drained bytes are thrown away but still counted, which gives the line with 1 byte.
    line.DrainComm();
  }
  port->Feed("ok\r\n");
  ReadAllOf();
  log.Close();
  std::string lines;
  std::istringstream in(ReadAll(dir / "session.txt"));
  for (std::string text; std::getline(in, text);) lines += text.substr(TSessionLog::Stamp(kStart).size()) + "|";
  EXPECT_EQ(lines, "   > | [oscilloscope frame, 2049 bytes]| [oscilloscope, 2 bytes]| [download, 1 byte]|   ok|");
  EXPECT_EQ(console.Text(), "> ok\r\n") << "the console showed its own reads only";
}

/** Writes a read's worth to the log, as the console's read does, until the log closes. */
void WriteUntilClosed(TSessionLog& log, int bound) {
  const std::string chunk(4000, 'z');
  for (int i = 0; i < bound && log.IsOpen(); ++i)
    log.Arrived(std::span(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
}

TEST(SessionLogFailure, ARemovedFileOrDirectoryClosesTheLogOnceWithItsNameAndWhy) {
  test::ScratchDir dir;
  fs::create_directory(dir / "logs");
  const std::string path = (dir / "logs" / "session.bin").string();
  TSessionLog log;
  int told = 0;
  // Counts the calls, since a log that is already closed must not report the same failure again.
  log.OnFailure([&] { ++told; });
  ASSERT_TRUE(log.Open(path, TLogForm::Raw).Ok);
  WriteUntilClosed(log, 1);
  ASSERT_TRUE(log.IsOpen());
  // On Linux a write to a removed file that is still open succeeds, so the log cannot learn of
  // this from a write error alone.
  fs::remove_all(dir / "logs");
  WriteUntilClosed(log, 3);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(told, 1);
  EXPECT_EQ(log.TakeFailure(), path + ": the file was removed");
  EXPECT_EQ(log.TakeFailure(), "") << "taken once";
}

TEST(SessionLogFailure, AFullFilesystemClosesTheLogWithItsNameAndWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
  test::ScratchDir dir;
  const fs::path mount = dir / "small";
  fs::create_directory(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs to mount";
  {
    // The block ends the log's life before the unmount, which would fail while a file there is
    // open.
    const std::string path = (mount / "session.bin").string();
    TSessionLog log;
    int told = 0;
    log.OnFailure([&] { ++told; });
    ASSERT_TRUE(log.Open(path, TLogForm::Raw).Ok);
    // Up to 100 writes of 4000 bytes offer 400000, far more than the 65536 that fit: 16 writes
    // make 64000 and the 17th goes over.
    WriteUntilClosed(log, 100);
    EXPECT_FALSE(log.IsOpen()) << "the log never filled the filesystem";
    EXPECT_EQ(told, 1);
    EXPECT_EQ(log.TakeFailure(), path + ": No space left on device");
    EXPECT_GT(fs::file_size(path), 0u);
    EXPECT_LE(fs::file_size(path), 64u * 1024);
  }
  ::umount(mount.c_str());
}

}  // namespace
}  // namespace marlix
