// Saving the line's settings into the configuration file: only the five values change, every
// other byte stays, and a file that cannot be written stays as it was.

#include "line_defaults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_text.h"
#include "ini_table.h"
#include "named_case.h"
#include "scratch_dir.h"

namespace marlix {
namespace {

namespace fs = std::filesystem;
using test::FileText;

// The settings are baud rate, data bits, parity and stop bits, in that order. The flow control is
// left at its default, for which no FlowControl line is added. None of the values equals the one
// it replaces in the cases below, so a value left unwritten shows.
const TPortRequest kNew{"/dev/ttyACM1", {115200, 7, 2, 2}};

// The temporary stream is closed at the end of the statement, so the text is on file when the next
// call reads it. Binary mode keeps \r and \n as given, which the line end cases rely on.
void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The text with its first from replaced by to.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Changes the first match and returns the text as it was when there is none, so a caller's
  // expectation then fails on comparison instead of here.
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Key lines K<first>=<first> to K<last>=<last>, one a line.
std::string Keys(int first, int last) {
  // Used to fill the table's 39 places: Keys(1, 39) takes all of them, and repeated keys count as
  // well, so Keys(1, 30) followed by Keys(1, 9) does too.
  std::string lines;
  for (int k = first; k <= last; ++k) lines += "K" + std::to_string(k) + "=" + std::to_string(k) + "\n";
  return lines;
}

// A file before, and the file after kNew was saved into it.
struct SaveCase : test::NamedCase {
  std::string before;
  std::string after;
};

// Missing keys go where the table still reads them, within its first 39 key lines. With 30 keys,
// CommPort and K1 to K4 there are 35, so the other four values follow at once and K5 to K10,
// repeats of earlier keys, move out of reach. In the case with 34 keys and 5 repeats all 39 places
// are taken; the five values go in before the repeats, and the old CommPort line beyond them stays
// untouched. The pushed comment grows from 99 to 101 characters, and its last two, without an '=',
// make no entry.
const SaveCase kSaveCases[] = {
    {"CommentsBlanksAndSections",
     "; Marlix at the bench\n\n[Port]\nCommPort=/dev/ttyUSB0  ; the FTDI cable\nBaudRate=9600\nBitsPerWord=8\n"
     "Parity=0\nNumberStopBits=0\n\n[Tools]\nEditor=vi ; keep\n",
     "; Marlix at the bench\n\n[Port]\nCommPort=/dev/ttyACM1  ; the FTDI cable\nBaudRate=115200\nBitsPerWord=7\n"
     "Parity=2\nNumberStopBits=2\n\n[Tools]\nEditor=vi ; keep\n"},
    {"CrLfLineEnds",
     "; bench\r\nCommPort=SIM\r\nBaudRate=9600;fast enough\r\nBitsPerWord=8\r\nParity=0\r\nNumberStopBits=0\r\n",
     "; bench\r\nCommPort=/dev/ttyACM1\r\nBaudRate=115200;fast enough\r\nBitsPerWord=7\r\nParity=2\r\nNumberStopBits=2\r\n"},
    {"MissingKeysAreAddedWithTheFilesLineEnd",
     "CommPort=SIM\r\nEditor=vi\r\n",
     "CommPort=/dev/ttyACM1\r\nEditor=vi\r\nBaudRate=115200\r\nBitsPerWord=7\r\nParity=2\r\nNumberStopBits=2\r\n"},
    {"AKeyTwiceChangesOnlyTheFirst",
     "BaudRate=9600\nCommPort=SIM\nBaudRate=19200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n",
     "BaudRate=115200\nCommPort=/dev/ttyACM1\nBaudRate=19200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n"},
    {"ALineTheTableSkipsIsLeftAlone",
     "BaudRate=\n;BaudRate=300\nBaudRate= 300\ncommport=x\nCommPort =y\nCommPort=SIM\nBitsPerWord=8\nParity=0\n"
     "NumberStopBits=0\n",
     "BaudRate=\n;BaudRate=300\nBaudRate= 115200\ncommport=x\nCommPort =y\nCommPort=/dev/ttyACM1\nBitsPerWord=7\n"
     "Parity=2\nNumberStopBits=2\n"},
    {"AnUnterminatedLastLineStaysLast",
     "CommPort=SIM\nBaudRate=9600\nBitsPerWord=8\nParity=0\nEditor=vi",
     "CommPort=/dev/ttyACM1\nBaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\nEditor=vi"},
    {"WhatFollowsCtrlZStays",
     "CommPort=SIM\nBaudRate=9600\nBitsPerWord=8\nParity=0\n\x1aNumberStopBits=0\n",
     "CommPort=/dev/ttyACM1\nBaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n\x1aNumberStopBits=0\n"},
    {"AnEmptyFile", "", "CommPort=/dev/ttyACM1\nBaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n"},
    {"AByteOrderMarkBeforeTheFirstKey",
     "\xEF\xBB\xBF" "CommPort=SIM\r\nBaudRate=9600\r\nBitsPerWord=8\r\nParity=0\r\nNumberStopBits=0\r\n",
     "\xEF\xBB\xBF" "CommPort=/dev/ttyACM1\r\nBaudRate=115200\r\nBitsPerWord=7\r\nParity=2\r\nNumberStopBits=2\r\n"},
    {"AByteOrderMarkAlone", "\xEF\xBB\xBF",
     "\xEF\xBB\xBF" "CommPort=/dev/ttyACM1\nBaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n"},
    {"AKeyReadOnFromALongCommentLine",
     ";" + std::string(98, 'c') + "CommPort=SIM\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n",
     ";" + std::string(98, 'c') + "CommPort=/dev/ttyACM1\nBaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n"},
    {"ACarriageReturnInsideAKeyAndItsValue",
     "Baud\rRate=96\r00\nCommPort=SIM\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n",
     "Baud\rRate=115200\nCommPort=/dev/ttyACM1\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n"},
    {"AValueTheLineLimitCutIsReplacedWhole",
     "BaudRate=" + std::string(95, '9') + "\nCommPort=SIM\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n",
     "BaudRate=115200\nCommPort=/dev/ttyACM1\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n"},
    {"ACommentPushedPastTheLineLimitStaysAComment",
     "BaudRate=9600 ;" + std::string(84, 'c') + "\nCommPort=SIM\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n",
     "BaudRate=115200 ;" + std::string(84, 'c') + "\nCommPort=/dev/ttyACM1\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n"},
    {"KeysMissingFromAFullTableAreAddedWhereTheyAreRead",
     Keys(1, 30) + "CommPort=SIM\n" + Keys(1, 10),
     Keys(1, 30) + "CommPort=/dev/ttyACM1\n" + Keys(1, 4) +
         "BaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n" + Keys(5, 10)},
    {"AFullTableTakesTheKeysInPlaceOfLinesThatAreNeverAsked",
     Keys(1, 34) + Keys(1, 5) + "CommPort=SIM\nBaudRate=9600\n",
     Keys(1, 34) + "CommPort=/dev/ttyACM1\nBaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n" + Keys(1, 5) +
         "CommPort=SIM\nBaudRate=9600\n"},
    {"AnIPv6ServerIsReplacedWhole",
     "CommPort=tcp:[::1]:2000 ; the lab's server\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n",
     "CommPort=/dev/ttyACM1 ; the lab's server\nBaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n"},
};

class SaveTable : public ::testing::TestWithParam<SaveCase> {
 protected:
  test::ScratchDir dir;
};

TEST_P(SaveTable, ChangesOnlyTheFiveValues) {
  const SaveCase& c = GetParam();
  const fs::path path = dir / "MRLXDEV.INI";
  WriteAll(path, c.before);
  ::chmod(path.c_str(), 0640);
  // Filled beforehand so that the check for an empty detail proves that a successful save clears
  // it.
  std::string detail = "untouched";
  ASSERT_TRUE(SaveLineDefaults(path.string(), kNew, &detail)) << detail;
  EXPECT_EQ(detail, "");
  EXPECT_EQ(FileText(path), c.after);
  // 0640 is not the 0644 that a usual umask gives a new file, so a save that replaced the file
  // without carrying its mode over would show here.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640)) << "the file keeps its permissions";
  // The scratch directory held one entry before the save, so a count of 1 means that nothing was
  // added beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";

  // The next start reads what was saved, and every other key as it was.
  const TIniTable table(path.string());
  EXPECT_STREQ(table.Lookup("CommPort"), "/dev/ttyACM1");
  EXPECT_STREQ(table.Lookup("BaudRate"), "115200");
  EXPECT_STREQ(table.Lookup("BitsPerWord"), "7");
  EXPECT_STREQ(table.Lookup("Parity"), "2");
  EXPECT_STREQ(table.Lookup("NumberStopBits"), "2");
  // The text from before the save serves as the reference. A key that a case does not hold reads
  // "BadValue" on both sides, so one list of keys does for all cases, and a key that the save
  // pushed out of the table or newly exposed would differ.
  const TIniTable old = TIniTable::FromText(c.before);
  for (const char* key : {"Editor", "K1", "K5", "K30", "K34", "K35", "K39"}) EXPECT_STREQ(table.Lookup(key), old.Lookup(key)) << key;
}

INSTANTIATE_TEST_SUITE_P(LineDefaults, SaveTable, ::testing::ValuesIn(kSaveCases), test::CaseName());

// FlowControl beside the five: added when there is flow control and the file has no entry,
// written over an entry in any case, never added for none, which is what no entry means.
struct FlowSaveCase : test::NamedCase {
  std::string before;
  TFlowControl flow;
  std::string after;
};

// The five lines in the order in which missing ones are added, with the values of kNew; saving
// kNew over kOldFive gives exactly this text.
const std::string kFive = "CommPort=/dev/ttyACM1\nBaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n";
const std::string kOldFive = "CommPort=SIM\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n";

// An added FlowControl goes after the lines already there, so it follows Editor in the first case.
// An entry counts if the table reads it: in the last case the five lines and K1 to K34 fill the 39
// places, so the FlowControl line is the 40th, is not rewritten, and reads as no flow control,
// which is what was asked for.
const FlowSaveCase kFlowSaves[] = {
    {"RtsCtsIsAddedAfterTheFive", kOldFive + "Editor=vi\n", TFlowControl::RtsCts,
     kFive + "Editor=vi\nFlowControl=rtscts\n"},
    {"XonXoffIsAddedWithTheFilesLineEnd", "CommPort=SIM\r\n", TFlowControl::XonXoff,
     "CommPort=/dev/ttyACM1\r\nBaudRate=115200\r\nBitsPerWord=7\r\nParity=2\r\nNumberStopBits=2\r\n"
     "FlowControl=xonxoff\r\n"},
    {"AnEntryIsReplacedInPlaceWithItsComment", "; bench\nFlowControl=xonxoff ; the old board\n" + kOldFive,
     TFlowControl::RtsCts, "; bench\nFlowControl=rtscts ; the old board\n" + kFive},
    {"NoneIsWrittenOverAnEntry", kOldFive + "FlowControl=rtscts\n", TFlowControl::None, kFive + "FlowControl=none\n"},
    {"NoneIsNotAddedWhereThereIsNoEntry", kOldFive, TFlowControl::None, kFive},
    {"ABadValueIsReplaced", kOldFive + "FlowControl=hardware\n", TFlowControl::XonXoff, kFive + "FlowControl=xonxoff\n"},
    {"OnlyTheFirstOfTwoEntries", "FlowControl=none\n" + kOldFive + "FlowControl=rtscts\n", TFlowControl::XonXoff,
     "FlowControl=xonxoff\n" + kFive + "FlowControl=rtscts\n"},
    {"AnEntryTheTableNeverReadsStaysAndNoneIsNotAdded", kOldFive + Keys(1, 34) + "FlowControl=rtscts\n",
     TFlowControl::None, kFive + Keys(1, 34) + "FlowControl=rtscts\n"},
};

class FlowSaveTable : public ::testing::TestWithParam<FlowSaveCase> {
 protected:
  test::ScratchDir dir;
};

TEST_P(FlowSaveTable, WritesTheFlowControlAndReadsBackAsSaved) {
  const FlowSaveCase& c = GetParam();
  const fs::path path = dir / "MRLXDEV.INI";
  WriteAll(path, c.before);
  TPortRequest values = kNew;
  // Flow is the one setting that differs from kNew, so the five other lines are expected the same
  // in each case.
  values.Settings.Flow = c.flow;
  std::string detail;
  ASSERT_TRUE(SaveLineDefaults(path.string(), values, &detail)) << detail;
  EXPECT_EQ(FileText(path), c.after);
  // The next start opens the line as it was saved.
  const TPortRequest back = PortRequestOf(TIniTable(path.string()));
  EXPECT_EQ(back.CommPort, values.CommPort);
  EXPECT_EQ(back.Settings, values.Settings);
  // Just the FlowControl key is looked for, so a notice about something else in the file would not
  // fail the case.
  EXPECT_EQ(back.Notices.find("FlowControl"), std::string::npos) << back.Notices;
}

INSTANTIATE_TEST_SUITE_P(LineDefaults, FlowSaveTable, ::testing::ValuesIn(kFlowSaves), test::CaseName());

// Port names longer than other values, and the bracket of an IPv6 server, are saved whole.
TEST(LineDefaults, PortNamesTheTableKeepsWholeAreSavedWhole) {
  const std::string byId = "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_Controller_000123-if00-port0";
  // Guards the length the case depends on: 90 characters are more than the 59 of other values, and
  // with "CommPort=" they make a line of exactly 99.
  ASSERT_EQ(byId.size(), 90u);
  for (const std::string& port : {byId, std::string("tcp:[::1]:2000"), std::string("rfc2217:[::1]:2000")}) {
    // A fresh directory for each port, so that no name is written over the longer one before it.
    test::ScratchDir dir;
    const fs::path path = dir / "MRLXDEV.INI";
    WriteAll(path, "CommPort=SIM\n");
    std::string detail;
    ASSERT_TRUE(SaveLineDefaults(path.string(), TPortRequest{port, {9600, 8, 0, 0}}, &detail)) << port << ": " << detail;
    EXPECT_STREQ(TIniTable::FromText(FileText(path)).Lookup("CommPort"), port.c_str());
  }
}

TEST(LineDefaults, AFileInAMissingDirectoryIsMadeWithItsDirectories) {
  test::ScratchDir dir;
  // None of the three directories exists yet, so the save has to create the whole chain before the
  // file.
  const fs::path path = dir / "home/.config/marlix/MRLXDEV.INI";
  std::string detail;
  ASSERT_TRUE(SaveLineDefaults(path.string(), TPortRequest{"SIM", {9600, 8, 0, 0}}, &detail)) << detail;
  EXPECT_EQ(FileText(path), "CommPort=SIM\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
}

TEST(LineDefaults, AMissingFileIsMadeFromTheTextGivenAndAFileThereKeepsItsOwn) {
  test::ScratchDir dir;
  const fs::path path = dir / "cfg/MRLXDEV.INI";
  // Stands in for the content of a file that is not there yet. It holds two of the five keys, so
  // the save has to replace values in the middle, keep their comments, and add the other three at
  // the end.
  const std::string base =
      "; a whole session\n[Port]\nCommPort=SIM  ; the emulator\nBaudRate=9600 ; slow\n\n[Tools]\nEditor=xedit\n";
  std::string detail;
  ASSERT_TRUE(SaveLineDefaults(path.string(), kNew, &detail, base)) << detail;
  const std::string made =
      "; a whole session\n[Port]\nCommPort=/dev/ttyACM1  ; the emulator\nBaudRate=115200 ; slow\n\n[Tools]\n"
      "Editor=xedit\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n";
  EXPECT_EQ(FileText(path), made);
  // Once the file is there, its own text is what the values go into.
  ASSERT_TRUE(SaveLineDefaults(path.string(), TPortRequest{"SIM", {9600, 8, 0, 0}}, &detail, "Editor=vi\n")) << detail;
  // The replacements run from the innermost outwards, each on the first match. The last three
  // include the key, since a bare "7" or "2" could match a digit elsewhere, such as the 2 of
  // 115200. The "Editor=vi" text passed to the second save must leave no trace.
  EXPECT_EQ(FileText(path), Replace(Replace(Replace(Replace(Replace(made, "/dev/ttyACM1", "SIM"), "115200", "9600"),
                                                   "BitsPerWord=7", "BitsPerWord=8"),
                                           "Parity=2", "Parity=0"),
                                   "NumberStopBits=2", "NumberStopBits=0"));
  // A text whose values would not read back as saved is refused like a file of that text.
  EXPECT_FALSE(SaveLineDefaults((dir / "other.ini").string(), kNew, &detail, Keys(1, 39)));
  // The 39 keys fill the table, so the port keys would not be read; the refusal has to come before
  // a file is made.
  EXPECT_FALSE(fs::exists(dir / "other.ini"));
}

TEST(LineDefaults, AWriteThatFailsMidwayLeavesTheOldFileWhole) {
  test::ScratchDir dir;
  const fs::path path = dir / "MRLXDEV.INI";
  // Longer than the 4096 bytes allowed below, so the write of the new text is sure to meet the
  // limit. The file itself is written here, before any limit is set.
  const std::string old = "; " + std::string(8000, 'c') + "\nCommPort=SIM\n";
  WriteAll(path, old);
  // The save runs in a child whose files may not grow past 4096 bytes, as on a full disk: its
  // write of the new text stops halfway.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The limit cannot be raised again once the hard value is lowered without privilege, so it is
  // set in a process that ends with the save and does not bind the tests that follow.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG instead of ending the child,
    // so the save gets to handle the error.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string detail;
    // The result travels as the exit status and the reason through the pipe, to which a file size
    // limit does not apply. The child leaves by _exit, so it runs none of the exit handlers and
    // flushes none of the buffers it inherited from the test program.
    const bool saved = SaveLineDefaults(path.string(), kNew, &detail);
    (void)!::write(pipeFds[1], detail.data(), detail.size());
    ::_exit(saved ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string detail;
  char buffer[512];
  // Reads until end of file, which comes once no write end is open. The parent has therefore
  // closed its own copy first; otherwise read would wait for ever after the child had gone.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) detail.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  // Called after the pipe is drained, so the child cannot be stuck on a full pipe while the parent
  // waits for it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the save said it was done";
  // "File too large" is the system's text for EFBIG, which shows that the save failed at the limit
  // and not for some other reason.
  EXPECT_EQ(detail, path.string() + ": File too large");
  EXPECT_EQ(FileText(path), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST(LineDefaults, AConfigurationReachedThroughALinkIsWrittenWhereItLeads) {
  test::ScratchDir dir;
  WriteAll(dir / "real.ini", "CommPort=SIM\n");
  fs::create_symlink(dir / "real.ini", dir / "MRLXDEV.INI");
  std::string detail;
  ASSERT_TRUE(SaveLineDefaults((dir / "MRLXDEV.INI").string(), kNew, &detail)) << detail;
  // Putting a new file in place under the link's own name would turn the link into a regular file
  // and leave real.ini with the old text, so both sides are checked.
  EXPECT_TRUE(fs::is_symlink(dir / "MRLXDEV.INI"));
  EXPECT_EQ(FileText(dir / "real.ini"),
            "CommPort=/dev/ttyACM1\nBaudRate=115200\nBitsPerWord=7\nParity=2\nNumberStopBits=2\n");
}

// What cannot be saved, and the words that say why; "@" stands for the file's path.
struct RefusalCase : test::NamedCase {
  TPortRequest values;
  // How the file is laid out: with its write permission removed, under a path whose parent is a
  // regular file, or as an ordinary file. In the last case the refusal comes from the values
  // alone.
  enum class Place { kReadOnlyFile, kUnderARegularFile, kWritable } place;
  std::string detail;
};

// 5 and 251 characters make 256, one more than CommPort holds.
const std::string kTooLongPort = "/dev/" + std::string(251, 'x');

// One and a half stop bits are written as 1 in the last place of the settings and are accepted
// with 5 data bits alone, hence the refusal with 8. The data bits themselves may run from 5 to 8.
const RefusalCase kRefusals[] = {
    {"ReadOnlyFile", kNew, RefusalCase::Place::kReadOnlyFile, "@: Permission denied"},
    {"DirectoryIsAFile", kNew, RefusalCase::Place::kUnderARegularFile, "Not a directory"},
    {"PortNameWithABlank", {"/dev/my port", {9600, 8, 0, 0}}, RefusalCase::Place::kWritable,
     "the port name \"/dev/my port\" holds a blank, a tab, ';' or '[', which the configuration cannot keep"},
    {"PortNameTooLongForTheTable", {kTooLongPort, {9600, 8, 0, 0}}, RefusalCase::Place::kWritable,
     "the port name \"" + kTooLongPort + "\" is longer than the 255 characters a configuration's CommPort holds"},
    {"EmptyPortName", {"", {9600, 8, 0, 0}}, RefusalCase::Place::kWritable, "the port name is empty"},
    {"ZeroBaud", {"SIM", {0, 8, 0, 0}}, RefusalCase::Place::kWritable, "a baud rate of 0 cannot be set"},
    {"NineDataBits", {"SIM", {9600, 9, 0, 0}}, RefusalCase::Place::kWritable, "9 data bits cannot be set (5 to 8 can)"},
    {"OneAndAHalfStopBitsWithEightDataBits", {"SIM", {9600, 8, 0, 1}}, RefusalCase::Place::kWritable,
     "one and a half stop bits need 5 data bits"},
};

class RefusalTable : public ::testing::TestWithParam<RefusalCase> {
 protected:
  test::ScratchDir dir;
};

TEST_P(RefusalTable, LeavesTheFileAsItWasAndSaysWhy) {
  const RefusalCase& c = GetParam();
  const std::string before = "; mine\r\nCommPort=SIM\r\nBaudRate=9600\r\n";
  fs::path path = dir / "MRLXDEV.INI";
  WriteAll(path, before);
  if (c.place == RefusalCase::Place::kReadOnlyFile) ::chmod(path.c_str(), 0444);
  // Uses the configuration file as if it were a directory, so the path cannot be created and the
  // existing file must come through unharmed.
  if (c.place == RefusalCase::Place::kUnderARegularFile) path = dir / "MRLXDEV.INI/MRLXDEV.INI";
  std::string detail;
  EXPECT_FALSE(SaveLineDefaults(path.string(), c.values, &detail));
  std::string expected = c.detail;
  // One replacement is enough, as no detail holds more than one '@'. The texts without it are left
  // as they are.
  if (const size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path.string());
  // Here the detail has to contain the system's words but may say more around them, such as which
  // path failed; in the other cases the whole text has to match.
  if (c.place == RefusalCase::Place::kUnderARegularFile)
    EXPECT_NE(detail.find(expected), std::string::npos) << detail;
  else
    EXPECT_EQ(detail, expected);
  // Reads the original file by its own name and not through path, which in the case below a
  // regular file leads nowhere.
  EXPECT_EQ(FileText(dir / "MRLXDEV.INI"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(LineDefaults, RefusalTable, ::testing::ValuesIn(kRefusals), test::CaseName());

TEST(IniValues, AnyKeysAreWrittenAsTheFiveAreAndUnreadableOnesRefused) {
  test::ScratchDir dir;
  const fs::path path = dir / "instruments.ini";
  WriteAll(path, "; mine\r\nTraceStyle=Dots ; comment\r\n");
  // One key that the file has and one that it lacks: the first is replaced in front of its
  // comment, the second is added with the \r\n that the file uses.
  const std::vector<TIniValue> values{{"TraceStyle", "Lines"}, {"ScopeSweepMs", "1"}};
  std::string detail;
  ASSERT_TRUE(SaveIniValues(path.string(), values, &detail)) << detail;
  EXPECT_EQ(FileText(path), "; mine\r\nTraceStyle=Lines ; comment\r\nScopeSweepMs=1\r\n");
  // An empty key, a key with '=', a key with a blank, an empty value and a value with a line feed:
  // none of these could come back from a key line as it went in.
  for (const TIniValue& bad : {TIniValue{"", "1"}, TIniValue{"A=B", "1"}, TIniValue{"Two words", "1"},
                               TIniValue{"Key", ""}, TIniValue{"Key", "1\n2"}}) {
    EXPECT_FALSE(SaveIniValues(path.string(), std::vector<TIniValue>{bad}, &detail)) << bad.Key;
    EXPECT_FALSE(detail.empty());
  }
  // Any key's value is read back through the table before it is written.
  EXPECT_FALSE(SaveIniValues(path.string(), std::vector<TIniValue>{{"TraceStyle", "Dots;Lines"}}, &detail));
  // A ';' starts a comment, so the value would end at "Dots". The message gives both the text that
  // would be read and the one asked for.
  EXPECT_EQ(detail, "TraceStyle would be read back as \"Dots\", not \"Dots;Lines\"");
  EXPECT_EQ(FileText(path), "; mine\r\nTraceStyle=Lines ; comment\r\nScopeSweepMs=1\r\n");
}

// Files into which the values cannot be put where the configuration reads them, as they are
// and with every other key read as before: the save is refused with the reason, and the file
// stays as it was.
struct UnreadableCase : test::NamedCase {
  std::string before;
  std::string detail;
};

// In the last case "CommPort=SIM ;", 276 letters and "Editor=vi" make 299 characters, just what a
// CommPort line holds, so Editor is part of the comment. The new port name is 9 characters longer,
// so the line would end right before "Editor=vi", which would then be read as an entry. A
// comment's tail without an '=' does no such harm and is allowed among kSaveCases.
const UnreadableCase kUnreadable[] = {
    {"ThirtyNineKeysBeforeThePortKeys", Keys(1, 39) + "CommPort=SIM\n",
     "the configuration reads only its first 39 key lines, and CommPort would not be among them"},
    {"ThirtyNineKeysAndNoPortKeys", Keys(1, 39),
     "the configuration reads only its first 39 key lines, and CommPort would not be among them"},
    {"ALongerValuePushesTheEndOfTheLineIntoAKeyOfItsOwn",
     "CommPort=SIM ;" + std::string(276, 'c') + "Editor=vi\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n",
     "the change would make Editor read \"vi\" instead of \"BadValue\""},
};

class UnreadableTable : public ::testing::TestWithParam<UnreadableCase> {
 protected:
  test::ScratchDir dir;
};

TEST_P(UnreadableTable, IsRefusedWithTheReasonAndTheFileStays) {
  const UnreadableCase& c = GetParam();
  const fs::path path = dir / "MRLXDEV.INI";
  WriteAll(path, c.before);
  std::string detail;
  EXPECT_FALSE(SaveLineDefaults(path.string(), kNew, &detail));
  EXPECT_EQ(detail, c.detail);
  // The refusal is decided on the whole new text before anything is put in place, so not even the
  // values that could be saved are written.
  EXPECT_EQ(FileText(path), c.before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(LineDefaults, UnreadableTable, ::testing::ValuesIn(kUnreadable), test::CaseName());

TEST(LineDefaults, ALinkThatLeadsNowhereIsRefusedWithItsTargetNamed) {
  test::ScratchDir dir;
  const fs::path link = dir / "MRLXDEV.INI";
  // A relative target is resolved from the link's own directory, where gone does not exist.
  fs::create_symlink("gone/real.ini", link);
  std::string detail;
  EXPECT_FALSE(SaveLineDefaults(link.string(), kNew, &detail));
  // The target is quoted as the link stores it, not as a full path.
  EXPECT_EQ(detail, link.string() + " is a symbolic link to gone/real.ini, which does not exist");
  EXPECT_TRUE(fs::is_symlink(link)) << "the link is not replaced by a file";
  // Missing directories are made for a plain path, but not for the target of a link.
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST(LineDefaults, WhatIsNotARegularFileIsRefusedByItsKindAtOnce) {
  test::ScratchDir dir;
  const fs::path fifo = dir / "MRLXDEV.INI";
  // Opening a FIFO that has no other end open normally blocks, so the save has to find out the
  // kind of file without waiting on it; otherwise this test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string detail;
  EXPECT_FALSE(SaveLineDefaults(fifo.string(), kNew, &detail));
  EXPECT_EQ(detail, fifo.string() + " is a FIFO, not a regular file");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

TEST(LineDefaults, ATemporaryFileOfAKilledSaveIsRemovedAndOneUnderWayIsNot) {
  test::ScratchDir dir;
  const fs::path path = dir / "MRLXDEV.INI";
  WriteAll(path, "CommPort=SIM\n");
  // A leftover has the file's name between dots and six characters after it. No one holds a lock
  // on this one, which marks its save as dead.
  WriteAll(dir / ".MRLXDEV.INI.k1Ll3d", "CommPort=half a sav");
  const fs::path underWay = dir / ".MRLXDEV.INI.Wr1t1n";
  WriteAll(underWay, "CommPort=");
  // The lock belongs to this open file description, so a later open of the same file conflicts
  // with it even within one process. That lets the test play the part of another save still under
  // way.
  const int held = ::open(underWay.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Its ending has five characters, not six, so it does not look like a temporary file and has to
  // stay, though nobody locks it.
  WriteAll(dir / ".MRLXDEV.INI.notes", "mine");
  std::string detail;
  ASSERT_TRUE(SaveLineDefaults(path.string(), kNew, &detail)) << detail;
  EXPECT_FALSE(fs::exists(dir / ".MRLXDEV.INI.k1Ll3d"));
  EXPECT_TRUE(fs::exists(underWay));
  EXPECT_TRUE(fs::exists(dir / ".MRLXDEV.INI.notes")) << "only names that a save makes";
  // The configuration, the locked file and the notes: the dead save's file is gone, and this save
  // left none of its own.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3);
  ::close(held);
}

}  // namespace
}  // namespace marlix
