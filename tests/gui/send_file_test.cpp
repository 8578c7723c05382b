// Sending to the board as a terminal user expects: Enter and a paste's line breaks as the line
// end chosen, local echo for a board that does not echo, Send File with its progress and Cancel
// (a file that cannot be read, a FIFO that never ends, delays to the millisecond), a paste or a
// file refused while an instrument has the line, a long paste's send window, and a 400-line
// paste into the emulator echoed whole.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console_commands.h"
#include "console_edit.h"
#include "file_answers.h"
#include "file_text.h"
#include "gui_support.h"
#include "named_case.h"
#include "send_progress.h"

namespace marlix::test {
namespace {

namespace fs = std::filesystem;

// --- Line ends and echo ----------------------------------------------------------------------

struct LineEndCase : NamedCase {
  std::string ini;   // the configuration's lines beyond the port's
  std::string sent;  // what "a", Enter, then a paste of "b" LF "c" send
};

// The configuration comes from the test parameter, so a case differs from its neighbours in its
// ini lines and in the bytes it expects, while the keystrokes stay the same.
class LineEnds : public ConsoleWindowTest, public ::testing::WithParamInterface<LineEndCase> {
 protected:
  std::string MoreIni() const override { return GetParam().ini; }
};

// Traced for LineEnd=crlf: typing gives "a", Enter gives CR LF, and the paste of b LF c gives b CR
// LF c, so the joined bytes are "a\r\nb\r\nc".
TEST_P(LineEnds, EnterAndAPastesLineBreaksSendTheChosenEnd) {
  Type(console, 'a');
  // The key event carries CR whatever the configuration says, so an LF or CR LF on the line comes
  // from the console's own translation.
  Press(console, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  std::string sent = SentUntilNow();
  QGuiApplication::clipboard()->setText(QStringLiteral("b\nc"));
  Press(console, Qt::Key_Insert, Qt::ShiftModifier);
  // SentUntilNow hands over what went since its previous call, hence the appending; the typed part
  // is collected before the paste begins.
  sent += SentUntilNow();
  EXPECT_EQ(sent, GetParam().sent);
  EXPECT_TRUE(desktop.messages.empty());
}

// AbsentIsCr fixes the default when the ini has no LineEnd line, and LfInAnyCase shows that an
// upper-case value is accepted.
INSTANTIATE_TEST_SUITE_P(Console, LineEnds,
                         ::testing::Values(LineEndCase{"AbsentIsCr", "", "a\rb\rc"},
                                           LineEndCase{"Cr", "LineEnd=cr\n", "a\rb\rc"},
                                           LineEndCase{"CrLf", "LineEnd=crlf\n", "a\r\nb\r\nc"},
                                           LineEndCase{"LfInAnyCase", "LineEnd=LF\n", "a\nb\nc"}),
                         CaseName());

class TerminalTest : public ConsoleWindowTest {
 protected:
  std::string MoreIni() const override { return more; }
  // Left empty so that the window does not start before the test body has chosen its
  // configuration; a test here has to call StartWith first.
  void SetUp() override {}
  void StartWith(const std::string& ini) {
    // The text must be stored before the base SetUp runs, because MoreIni returns this member when
    // the configuration is put together.
    more = ini;
    ConsoleWindowTest::SetUp();
  }
  QMenu* LineEndMenu() const { return window->findChild<QMenu*>(QStringLiteral("LineEndMenu")); }
  // Matches the exact menu text, mnemonic ampersand included, so a reworded entry has to be
  // changed in the tests as well.
  QAction* Entry(const QString& text) const {
    for (QAction* action : LineEndMenu()->actions())
      if (action->text() == text) return action;
    // ADD_FAILURE rather than FAIL, which returns from the function without a value and so cannot
    // stand in one that returns a pointer.
    ADD_FAILURE() << text.toStdString() << " is not in the menu";
    return nullptr;
  }
  std::string more;
};

TEST_F(TerminalTest, LocalEchoShowsWhatIsTypedAndPastedOnceAndDropsNothingReceived) {
  StartWith("LocalEcho=on\n");
  // A failed ASSERT inside StartWith leaves that function but not the test, so the test must stop
  // here itself before it uses the window.
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(Entry(QStringLiteral("Local &echo (the board does not echo)"))->isChecked());
  Type(console, 'h');
  Type(console, 'i');
  Press(console, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  // Enter sent a lone CR, yet local echo shows CR LF, so that the next output starts on a line of
  // its own.
  EXPECT_EQ(console->Model().Text(), "hi\r\n");
  // With local echo on, no echo is expected back; a count above zero would make the console
  // swallow the first bytes of the board's real answer.
  EXPECT_EQ(console->Model().EchoPending(), 0);
  // The board answers without echoing: every byte of it shows.
  BoardSends("ok\r\n", "hi\r\nok\r\n");
  QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
  Press(console, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_TRUE(WaitUntil([&] { return console->Model().Text() == "hi\r\nok\r\nx\r\ny"; })) << console->Model().Text();
  // Nothing was collected earlier in this test, so this holds both the typing and the paste: "hi",
  // CR, then x CR y, with the pasted LF turned into CR.
  EXPECT_EQ(SentUntilNow(), "hi\rx\ry");
  // The hex view holds the line's bytes: what was sent once as TX, only the board's as RX.
  std::string tx;
  std::string rx;
  const THexStore& hex = console->Model().Hex();
  // EndRow is one past the last row. A row has a single direction, so adding rows to one string or
  // the other keeps the byte order within a direction and gives up how the two were interleaved.
  for (uint64_t row = hex.FirstRow(); row < hex.EndRow(); ++row) {
    const THexRow shown = hex.Row(row);
    (shown.Direction == TLineDirection::Sent ? tx : rx) += std::string(shown.Bytes.begin(), shown.Bytes.end());
  }
  EXPECT_EQ(tx, "hi\rx\ry\x1b") << "with the Escape that marked the end of what was sent";
  EXPECT_EQ(rx, "ok\r\n");
}

TEST_F(TerminalTest, WithoutLocalEchoTheBoardsEchoOfATypedCharacterIsDropped) {
  StartWith("LocalEcho=off\n");
  ASSERT_FALSE(HasFatalFailure());
  Type(console, 'h');
  // One typed character leaves one echo outstanding. The board then sends "hok": its h settles
  // that count and ok is shown as output, giving "hok" and not "hhok".
  EXPECT_EQ(console->Model().EchoPending(), 1);
  BoardSends("hok", "hok");
}

TEST_F(TerminalTest, BadValuesAreNamedAndTheDefaultsKept) {
  StartWith("LineEnd=cr+lf\nLocalEcho=maybe\n");
  ASSERT_FALSE(HasFatalFailure());
  // Both bad values are gathered into one message, a line for each. The assertion is fatal because
  // the next check indexes the first message.
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text,
            "LineEnd=cr+lf is not one of cr, crlf, lf: Enter sends CR\n"
            "LocalEcho=maybe is not on or off: the board's echo is shown");
  EXPECT_TRUE(Entry(QStringLiteral("Enter sends &CR"))->isChecked());
  // The ticked menu entry shows just the menu's state; pressing Enter proves that CR is also what
  // goes on the line.
  Press(console, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(SentUntilNow(), "\r");
  EXPECT_NE(FileText("MRLXDEV.INI").find("LineEnd=cr+lf\n"), std::string::npos) << "the file is left as it was";
}

TEST_F(TerminalTest, TheMenusChoiceGoesIntoTheLoadedConfigurationAndTakesEffect) {
  StartWith("; the bench board\nLineEnd=cr\n");
  ASSERT_FALSE(HasFatalFailure());
  Entry(QStringLiteral("Enter sends CR &LF"))->trigger();
  Entry(QStringLiteral("Local &echo (the board does not echo)"))->trigger();
  // Read back from disk after both entries were triggered, so the checks cover what a later start
  // would load, including the comment line that must survive the rewrite.
  const std::string ini = FileText("MRLXDEV.INI");
  EXPECT_NE(ini.find("; the bench board\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("LineEnd=crlf\n"), std::string::npos) << ini;
  // Searched without a newline, so the entry is also found when it is the last line of the file
  // and has no line end.
  EXPECT_NE(ini.find("LocalEcho=on"), std::string::npos) << ini;
  // The newline in the pattern matters: without it "LineEnd=cr" would also match the new crlf
  // line. It proves the old line was replaced and not left beside the new one.
  EXPECT_EQ(ini.find("LineEnd=cr\n"), std::string::npos) << ini;
  EXPECT_TRUE(Entry(QStringLiteral("Enter sends CR &LF"))->isChecked());
  EXPECT_FALSE(Entry(QStringLiteral("Enter sends &CR"))->isChecked());
  Press(console, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  EXPECT_EQ(SentUntilNow(), "\r\n");
  EXPECT_EQ(console->Model().Text(), "\r\n") << "local echo shows the line end";
}

// --- Send File -------------------------------------------------------------------------------

class SendFileTest : public ConsoleWindowTest {
 protected:
  void SetUp() override {
    ConsoleWindowTest::SetUp();
    // The lines below use the window, which may not exist if the base set-up failed.
    if (HasFatalFailure()) return;
    window->SetFileChooser(&files);
    // Stands in for the options dialog: it records the options the dialog would have opened with
    // and returns the test's prepared answer at once, so no modal window blocks the run.
    window->ConsoleCommands().SetSendOptionsAsker([this](QWidget* owner, const TSendOptions& last) {
      EXPECT_EQ(owner, window);
      lastOptions = last;
      return answer;
    });
  }
  void TearDown() override {
    // The chooser belongs to this fixture, so the window lets go of it before the base class takes
    // the window down. The null check covers a set-up that failed early.
    if (window) window->SetFileChooser(nullptr);
    ConsoleWindowTest::TearDown();
  }
  /** Send File... from the View menu, the file chosen. */
  void SendFile(const fs::path& path) {
    // The answer has to be in place before the trigger, since the file is asked for while the
    // action runs.
    files.Choose(path);
    QAction* entry = window->findChild<QAction*>(QStringLiteral("SendFile"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    // The record of questions is not cleared here, so a test that sends a second file must clear
    // files.asked in between or this count fails.
    ASSERT_EQ(files.asked.size(), 1u);
    EXPECT_EQ(files.asked[0].question.Title, "Send File");
    EXPECT_FALSE(files.asked[0].save);
  }
  // Pastes and files go through the same sender, so its state tells about either of them.
  TLineSender& Sender() { return window->ConsoleCommands().PasteFeed(); }
  // Searches the whole status history, so a message still counts after a later one has replaced
  // it.
  bool StatusSaid(const std::string& text) const {
    return std::find(desktop.status.begin(), desktop.status.end(), text) != desktop.status.end();
  }

  FileAnswers files;
  // The default options change no line breaks and add no delays. The three values are the LF to CR
  // switch, the delay after a byte, and the further delay after a line end, both in milliseconds.
  std::optional<TSendOptions> answer = TSendOptions{};
  TSendOptions lastOptions;
};

TEST_F(SendFileTest, SendsTheFilesBytesRawAndSaysSo) {
  // Mixes the three kinds of line end and then adds the byte values 1 to 255, 275 bytes in all, so
  // a translation or a dropped control character would show.
  std::string bytes = "first\nsecond\r\nthird\r";
  for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  dir.Write("raw.bin", bytes);
  SendFile(fs::current_path() / "raw.bin");
  const std::string got = board.Receive(bytes.size());
  EXPECT_TRUE(got == bytes) << "not the file's bytes as they are";
  // The board can have the last byte before the sender has finished its bookkeeping, so the
  // closing status is looked at after the sender goes idle.
  EXPECT_TRUE(WaitUntil([&] { return !Sender().Active(); }));
  EXPECT_EQ(desktop.status.back(), "Sent " + (fs::current_path() / "raw.bin").string() + ": " +
                                       std::to_string(bytes.size()) + " bytes");
  EXPECT_EQ(SentUntilNow(), "") << "nothing more";
}

TEST_F(SendFileTest, LfToCrSendsEveryLineBreakAsOneCrAndTheChoiceIsKept) {
  // Seven bytes become six: the CR LF pair counts as one line break and gives one CR, the lone LF
  // becomes CR, and the final CR stays.
  dir.Write("lines.txt", "a\r\nb\nc\r");
  answer = TSendOptions{true, 0, 0};
  SendFile(fs::current_path() / "lines.txt");
  EXPECT_EQ(board.Receive(6), "a\rb\rc\r");
  files.asked.clear();
  dir.Write("more.txt", "d\n");
  SendFile(fs::current_path() / "more.txt");
  // lastOptions was filled during the second send, so it shows what the dialog was offered after
  // the first one.
  EXPECT_EQ(lastOptions, (TSendOptions{true, 0, 0})) << "the options start as last chosen";
  EXPECT_EQ(board.Receive(2), "d\r");
}

struct UnsendableCase : NamedCase {
  std::string file;  // in the scratch folder (made by the test when it is "dir"), or a path
  std::string reason;
};

class UnsendableFiles : public SendFileTest, public ::testing::WithParamInterface<UnsendableCase> {};

TEST_P(UnsendableFiles, AreToldByNameAndNothingIsSent) {
  const UnsendableCase& c = GetParam();
  const fs::path path = c.file.starts_with("/") ? fs::path(c.file) : fs::current_path() / c.file;
  if (c.file == "dir") fs::create_directory(path);
  SendFile(path);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Cannot send " + path.string() + ": " + c.reason + ".");
  EXPECT_EQ(desktop.messages[0].caption, "Send File");
  EXPECT_FALSE(Sender().Active());
  EXPECT_FALSE(console->TypingHeld());
  // The typed k is a probe: had any byte of the file gone out, it would stand before the k.
  Type(console, 'k');
  EXPECT_EQ(SentUntilNow(), "k") << "typing goes on, and nothing of the file went";
}

// The missing file is reported in the system's own error words, while the other two are turned
// down for their file type; /dev/zero could be opened but would never end.
INSTANTIATE_TEST_SUITE_P(SendFile, UnsendableFiles,
                         ::testing::Values(UnsendableCase{"Missing", "nowhere.txt", "No such file or directory"},
                                           UnsendableCase{"Directory", "dir", "it is a directory, not a file"},
                                           UnsendableCase{"Device", "/dev/zero", "it is a character device, not a file"}),
                         CaseName());

TEST_F(SendFileTest, AFifoIsSentAsItComesWithAProgressWindowAndCancelStopsIt) {
  const fs::path fifo = fs::current_path() / "endless";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer holds the FIFO open for good, as a program that never ends would.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  // Opening for both reading and writing does not wait for another process at the far end, and
  // non-blocking mode makes a write to a full FIFO fail instead of hanging the test.
  ASSERT_GE(writer, 0);
  SendFile(fifo);
  ASSERT_TRUE(Sender().Active());
  TSendProgress* progress = window->ConsoleCommands().SendWindow();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(console->TypingHeld());
  const std::string chunk(4096, 'z');
  std::string got;
  // Kept full all along; the sender reads it a piece at a time as the line takes it.
  ASSERT_TRUE(WaitUntil([&] {
    // Runs on each poll and stops when the FIFO is full, so the sender does not run out of input.
    while (write(writer, chunk.data(), chunk.size()) > 0) {
    }
    got += board.TakeAvailable();
    // However much the FIFO offers, the sender may hold no more than its window plus one piece;
    // reading ahead without a bound would use up memory on an endless source.
    EXPECT_LE(Sender().Held(), TLineSender::kWindow + TLineSender::kPiece);
    return got.size() >= 4 * TLineSender::kPiece && progress->Text().endsWith(QStringLiteral(" bytes/s"));
  })) << got.size() << " bytes came; the window says " << progress->Text().toStdString();
  EXPECT_EQ(progress->Percent(), -1) << "a FIFO has no size: the bar is busy";
  // The slot is called by name and runs directly, being in the same thread, so the checks below
  // need no waiting.
  QMetaObject::invokeMethod(progress, "reject");
  EXPECT_FALSE(Sender().Active());
  EXPECT_EQ(window->ConsoleCommands().SendWindow(), nullptr);
  EXPECT_FALSE(console->TypingHeld());
  // Taken after the cancel, when the count can no longer grow; the status text and the bytes on
  // the board's side must both agree with it.
  const uint64_t sent = Sender().Sent();
  EXPECT_TRUE(StatusSaid("Sending " + fifo.string() + " cancelled after " + std::to_string(sent) + " bytes"));
  got += SentUntilNow();
  EXPECT_EQ(got.size(), sent) << "what went before Cancel, and nothing after it";
  EXPECT_EQ(got.find_first_not_of('z'), std::string::npos);
  // Kept open until now because closing the last writer would give the sender an end of file, and
  // the send would finish by itself instead of through Cancel.
  close(writer);
}

TEST_F(SendFileTest, DelaysAreWaitedToTheMillisecondByTheWindowsTimer) {
  // The sender's clock is the test's, moved by hand: only the window's timer is real.
  int64_t nowMs = 1000;
  // Must be set before the send starts, as the first due time is reckoned from this clock.
  Sender().SetClock([&] { return nowMs; });
  TConsoleCommands& commands = window->ConsoleCommands();
  dir.Write("paced.txt", "ab\nc");
  // 7 ms after a byte and 30 ms more after a line end. From 1000, a goes at once, b at 1007, LF at
  // 1014 and c at 1014 + 7 + 30 = 1051.
  answer = TSendOptions{false, 7, 30};
  SendFile(fs::current_path() / "paced.txt");
  EXPECT_EQ(board.Receive(1), "a");
  ASSERT_EQ(Sender().Waits(), TSendWait::Delay);
  EXPECT_EQ(Sender().DueMs(), 1007);
  EXPECT_EQ(commands.DelayTimerMs(), 7) << "the timer is set to what is left of the delay";
  // 6 of the 7 ms pass: the timer finds 1 ms left, waits that, and nothing goes meanwhile.
  nowMs += 6;
  ASSERT_TRUE(WaitUntil([&] { return commands.DelayTimerMs() == 1; })) << commands.DelayTimerMs();
  EXPECT_EQ(Sender().Sent(), 1u);
  nowMs += 1;
  EXPECT_EQ(board.Receive(1), "b");
  // The byte can reach the board before the sender has counted it, so the count is awaited before
  // the next due time is checked.
  ASSERT_TRUE(WaitUntil([&] { return Sender().Sent() == 2; }));
  EXPECT_EQ(Sender().DueMs(), 1014);
  EXPECT_EQ(commands.DelayTimerMs(), 7);
  nowMs += 7;
  EXPECT_EQ(board.Receive(1), "\n");
  ASSERT_TRUE(WaitUntil([&] { return Sender().Sent() == 3; }));
  EXPECT_EQ(Sender().DueMs(), 1051) << "a line end waits both delays";
  EXPECT_EQ(commands.DelayTimerMs(), 37);
  nowMs += 37;
  EXPECT_EQ(board.Receive(1), "c");
  EXPECT_TRUE(WaitUntil([&] { return !Sender().Active(); }));
  // -1 means that no delay timer is running; the last byte leaves no further wait behind.
  EXPECT_EQ(commands.DelayTimerMs(), -1);
}

// An instrument talks with the board over the line: a paste or a file sent then would go into
// the middle of it, so neither is sent, and nothing of either is lost.
class BusyLineTest : public SendFileTest {
 protected:
  // Does nothing when polled: being registered with the window is enough to make the line busy,
  // and no instrument traffic mixes with the bytes under test.
  class Idle : public TInstrumentPoll {
   public:
    void Poll() override {}
  } instrument;
};

TEST_F(BusyLineTest, APasteIsRefusedWholeAndGoesOnceTheLineIsFree) {
  window->SetOpenInstrument(&instrument);
  QGuiApplication::clipboard()->setText(QStringLiteral("run\n"));
  Press(console, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_TRUE(StatusSaid("The line is busy: an instrument runs on it; the paste was not sent"))
      << (desktop.status.empty() ? std::string() : desktop.status.back());
  EXPECT_FALSE(Sender().Active());
  EXPECT_FALSE(console->TypingHeld());
  // The line is freed before the check, so a paste that was merely held back, and not refused,
  // would come out now and be caught.
  window->SetOpenInstrument(nullptr);
  EXPECT_EQ(SentUntilNow(), "") << "not a byte of the paste went";
  Press(console, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(SentUntilNow(), "run\r") << "the clipboard still holds it, whole";
}

TEST_F(BusyLineTest, SendFileIsRefusedBeforeAFileIsAskedFor) {
  dir.Write("prog.txt", "go\n");
  window->SetOpenInstrument(&instrument);
  QAction* entry = window->findChild<QAction*>(QStringLiteral("SendFile"));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  EXPECT_TRUE(files.asked.empty()) << "no file is asked for";
  EXPECT_TRUE(StatusSaid("The line is busy: an instrument runs on it; no file is sent now"));
  const std::string path = (fs::current_path() / "prog.txt").string();
  // Starting the send directly, past the menu and the file question, is refused too, and this time
  // the message names the file.
  EXPECT_FALSE(window->ConsoleCommands().StartSendFile(path, {}));
  EXPECT_TRUE(StatusSaid("The line is busy: an instrument runs on it; " + path + " was not sent"));
  EXPECT_FALSE(Sender().Active());
  // Being busy is told in the status line and not in a message box.
  EXPECT_TRUE(desktop.messages.empty());
  window->SetOpenInstrument(nullptr);
  EXPECT_EQ(SentUntilNow(), "");
  SendFile(path);
  EXPECT_EQ(board.Receive(3), "go\n");
}

TEST_F(SendFileTest, APasteThatTakesTheLineOverASecondShowsTheSendWindowAShortOneDoesNot) {
  // 9600 baud, 8N1: 960 bytes a second.
  QGuiApplication::clipboard()->setText(QString(900, QLatin1Char('s')));
  Press(console, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(window->ConsoleCommands().SendWindow(), nullptr);
  EXPECT_EQ(board.Receive(900), std::string(900, 's'));
  ASSERT_TRUE(WaitUntil([&] { return !Sender().Active(); }));
  EXPECT_EQ(window->ConsoleCommands().SendWindow(), nullptr);

  // The board reads nothing for now, so the line fills and the paste waits for it.
  const size_t bytes = 100000;
  QGuiApplication::clipboard()->setText(QString(bytes, QLatin1Char('l')));
  Press(console, Qt::Key_Insert, Qt::ShiftModifier);
  ASSERT_TRUE(Sender().Active());
  TSendProgress* progress = window->ConsoleCommands().SendWindow();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(progress->Text().contains(QStringLiteral(" of 100000 bytes"))) << progress->Text().toStdString();
  EXPECT_TRUE(board.Receive(bytes) == std::string(bytes, 'l'));
  // The send window closes by itself once the last byte has gone.
  EXPECT_TRUE(WaitUntil([&] { return window->ConsoleCommands().SendWindow() == nullptr; }));
}

// --- The emulator --------------------------------------------------------------------------

class SimPasteTest : public GuiTest {};

TEST_F(SimPasteTest, FourHundredLinesPastedIntoTheEmulatorAreAllEchoed) {
  TMarlixWindow* window = Start("CommPort=SIM\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  ASSERT_GE(window->Line().Id(), 0);
  TConsoleEdit* console = window->Console();
  QString paste;
  std::string echo;
  // The lines are numbered, so one that is lost, doubled or out of order changes the expected
  // text.
  for (int i = 0; i < 400; ++i) {
    const std::string line = "line " + std::to_string(i) + " of a long paste";
    paste += QString::fromStdString(line) + QLatin1Char('\n');
    // The emulator answers a pasted line with its echo, CR LF and the next prompt, so the prompt
    // before the first line is not part of the expected text.
    echo += line + "\r\nMarlix> ";
  }
  QGuiApplication::clipboard()->setText(paste);
  Press(console, Qt::Key_Insert, Qt::ShiftModifier);
  // Waits for the bytes: the last line's echo and prompt.
  ASSERT_TRUE(WaitUntil([&] { return console->Model().Text().ends_with("line 399 of a long paste\r\nMarlix> "); }))
      << console->Model().Text().size() << " bytes came";
  // Compares the tail because the emulator's earlier output, its first prompt included, stands
  // before the echo. The wait above looked at the last line; this checks the other 399 as well.
  EXPECT_TRUE(console->Model().Text().ends_with(echo)) << "a line's echo is missing";
}

}  // namespace
}  // namespace marlix::test
