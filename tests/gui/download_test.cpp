// The download commands: the file dialog, the messages of files that cannot be opened or used,
// the progress window and its Cancel.

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "controls_menu.h"
#include "dev_tools.h"
#include "file_answers.h"
#include "gui_support.h"
#include "ini_table.h"
#include "comm.h"
#include "qt_desktop.h"

namespace marlix::test {
namespace {

constexpr char kEndRecord[] = ":00000001FF\n";

std::string DataRecords(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    // Two bytes at byte address 2i.
    const unsigned address = 2u * static_cast<unsigned>(i) & 0xFFFF;
    const unsigned sum = 2 + (address >> 8) + (address & 0xFF) + 0x12 + 0x34;
    char line[32];
    std::snprintf(line, sizeof line, ":02%04X001234%02X\n", address, (256 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  return text;
}

class DownloadCommandTest : public GuiTest {
 protected:
  /** Starts the program with the file chooser of the test in place of the file dialog. */
  TMarlixWindow* StartAnswering(const std::string& ini) {
    TMarlixWindow* window = Start(ini);
    window->SetFileChooser(&files);
    return window;
  }
  void TearDown() override {
    if (TMarlixWindow* window = App().MainWindow()) window->SetFileChooser(nullptr);
    GuiTest::TearDown();
  }

  PtyMaster board;
  FileAnswers files;
};

TEST_F(DownloadCommandTest, CancelledFileDialogSendsAndShowsNothing) {
  TMarlixWindow* window = StartAnswering(PortIni(board.SlavePath()));
  dir.Write("prog.obj", kEndRecord);
  files.Cancel();
  ASSERT_TRUE(window->Dispatch(kCmDownload));
  ASSERT_EQ(files.asked.size(), 1u);
  EXPECT_FALSE(files.asked[0].save);
  EXPECT_EQ(files.asked[0].owner, window);
  EXPECT_EQ(files.asked[0].question.Title.toStdString(), "File Open");
  EXPECT_EQ(files.asked[0].question.Filters.value(0).toStdString(), "*.obj *.OBJ");
  EXPECT_EQ(std::string(window->Downloads().DownloadPath().data()), "*.obj");
  EXPECT_EQ(board.TakeAvailable(), "");
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(DownloadCommandTest, FilesThatCannotBeOpenedAreNamed) {
  TMarlixWindow* window =
      Start(PortIni(board.SlavePath(), "App2TITLE=Two\nApp3TITLE=Three\nApp3FILE=missing.obj\n"));
  struct Case {
    uint16_t command;
    std::string text;
  };
  // A file key the configuration lacks is told as such, never as a file called "BadValue".
  for (const Case& c : {Case{202, "Unable to open file: obj"},
                        Case{222, "Unable to open file: App2FILE is not set in " + window->IniTable().FileName()},
                        Case{223, "Unable to open file: missing.obj"}}) {
    desktop.messages.clear();
    ASSERT_TRUE(window->Dispatch(c.command));
    ASSERT_EQ(desktop.messages.size(), 1u) << c.command;
    EXPECT_EQ(desktop.messages[0].text, c.text);
    EXPECT_EQ(desktop.messages[0].caption, "File Error");
    EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
    EXPECT_EQ(desktop.messages[0].owner, HandleOf(window));
  }
  EXPECT_EQ(board.TakeAvailable(), "");
}

// Files a download cannot use, made in the current directory: a FIFO that no one writes to, a
// directory, a sparse file of 200 MB with no end record, and one record too many for a pass.
void MakeUnusableFiles(const ScratchDir& dir) {
  ASSERT_EQ(::mkfifo("pipe.obj", 0644), 0);
  ASSERT_EQ(::mkdir("folder.obj", 0755), 0);
  dir.Write("sparse.obj", "");
  ASSERT_EQ(::truncate("sparse.obj", 200 << 20), 0);
  dir.Write("many.obj", DataRecords(1001) + kEndRecord);
}

TEST_F(DownloadCommandTest, FilesADownloadCannotUseAreRefusedAtOnceWithNothingSent) {
  MakeUnusableFiles(dir);
  TMarlixWindow* window = Start(PortIni(board.SlavePath(),
                                        "App1TITLE=1\nApp1FILE=/dev/zero\nApp2TITLE=2\nApp2FILE=pipe.obj\n"
                                        "App3TITLE=3\nApp3FILE=folder.obj\nApp4TITLE=4\nApp4FILE=sparse.obj\n"
                                        "App5TITLE=5\nApp5FILE=many.obj\n"));
  // The monitor's answer to a wake-up is waiting on the line, so a download that went ahead
  // would send its records.
  board.Send("Marlix> ");
  struct Case {
    uint16_t command;
    std::string text;
  };
  for (const Case& c : {
           Case{221, "Unable to open file: /dev/zero\n\rNot a regular file (a character device)."},
           Case{222, "Unable to open file: pipe.obj\n\rNot a regular file (a FIFO)."},
           Case{223, "Unable to open file: folder.obj\n\rNot a regular file (a directory)."},
           Case{224, "Line 1: a record must start with ':'"},
           Case{225, "Error #1 in .OBJ format"},
       }) {
    desktop.messages.clear();
    // A download that went ahead would send its records; an open that waited for a FIFO's
    // writer would never come back.
    EXPECT_TRUE(window->Dispatch(c.command)) << c.command;
    ASSERT_EQ(desktop.messages.size(), 1u) << c.command;
    EXPECT_EQ(desktop.messages[0].text, c.text);
    EXPECT_EQ(desktop.messages[0].caption, "File Error");
    EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
    EXPECT_EQ(desktop.messages[0].owner, HandleOf(window));
    EXPECT_EQ(desktop.waitCursorCalls, 0) << c.command;
    EXPECT_EQ(board.TakeAvailable(), "") << c.command;
  }
}

TEST_F(DownloadCommandTest, AFifoIsRefusedByTheProgramDownloadAndByTheFileDialogToo) {
  MakeUnusableFiles(dir);
  TMarlixWindow* window = StartAnswering(PortIni(board.SlavePath()));
  board.Send("Marlix> ");
  // Opened for reading and writing, a FIFO would not wait for a writer in any case; it is
  // refused all the same.
  const std::string program = std::filesystem::current_path() / "pipe.asm";
  std::snprintf(window->DevTools().ProgramName.data(), window->DevTools().ProgramName.size(), "%s", program.c_str());
  EXPECT_TRUE(window->Dispatch(kCmDownloadProgram));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text,
            "Unable to open file: " + program.substr(0, program.size() - 3) + "obj\n\rNot a regular file (a FIFO).");
  EXPECT_EQ(board.TakeAvailable(), "");

  // The file dialog stays silent about a file that has gone, not about one it cannot use.
  desktop.messages.clear();
  files.Choose(std::filesystem::current_path() / "pipe.obj");
  // An open that waited for a writer would never come back.
  EXPECT_TRUE(window->Dispatch(kCmDownload));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].text.find("pipe.obj\n\rNot a regular file (a FIFO)."), std::string::npos)
      << desktop.messages[0].text;
  EXPECT_EQ(board.TakeAvailable(), "");
}

TEST_F(DownloadCommandTest, AFileThatVanishedAfterItWasChosenIsNotReported) {
  TMarlixWindow* window = StartAnswering(PortIni(board.SlavePath()));
  board.Send("Marlix> ");
  dir.Write("gone.obj", kEndRecord);
  files.Then([](const TFileQuestion&) {
    // Chosen, and gone before the command opens it.
    const std::string path = std::filesystem::current_path() / "gone.obj";
    ::unlink(path.c_str());
    return std::optional<TChosenFile>(TChosenFile{QString::fromStdString(path)});
  });
  ASSERT_TRUE(window->Dispatch(kCmDownload));
  EXPECT_NE(std::string(window->Downloads().DownloadPath().data()).find("gone.obj"), std::string::npos)
      << window->Downloads().DownloadPath().data();
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  EXPECT_EQ(board.TakeAvailable(), "");
}

TEST_F(DownloadCommandTest, ProgramDownloadNeedsAWritableObjectFile) {
  TMarlixWindow* window = Start(PortIni(board.SlavePath()));
  dir.Write("prog.obj", kEndRecord);
  ASSERT_EQ(::chmod("prog.obj", 0444), 0);
  const std::string program = std::filesystem::current_path() / "prog.asm";
  std::snprintf(window->DevTools().ProgramName.data(), window->DevTools().ProgramName.size(), "%s", program.c_str());
  if (::access("prog.obj", W_OK) == 0) GTEST_SKIP() << "root may write a read-only file";
  ASSERT_TRUE(window->Dispatch(kCmDownloadProgram));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Unable to open file: " + program.substr(0, program.size() - 3) + "obj");
}

TEST_F(DownloadCommandTest, ProgressWindowFollowsTheDownloadAndCancelStopsTheLine) {
  dir.Write("app.obj", DataRecords(30) + kEndRecord);
  TMarlixWindow* window = Start(PortIni(board.SlavePath(), "App1TITLE=App\nApp1FILE=app.obj\n"));
  // The monitor's answer to the wake-up is already waiting on the line.
  board.Send("Marlix> ");
  std::string passShown, countShown;
  bool wasModal = false;
  auto* watch = new QTimer(qApp);
  QObject::connect(watch, &QTimer::timeout, [&, watch] {
    auto* progress = window->findChild<QDialog*>(QStringLiteral("DownloadDialog"));
    if (!progress || !progress->isVisible()) return;
    const QString count = progress->findChild<QLabel*>(QStringLiteral("CountLabel"))->text();
    // Any count from 2 on: a loaded machine may look in late.
    if (count.section(QLatin1Char(' '), 0, 0).toInt() < 2) return;
    passShown = progress->findChild<QLabel*>(QStringLiteral("PassLabel"))->text().toStdString();
    countShown = count.toStdString();
    wasModal = QApplication::activeModalWidget() == progress;
    progress->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    watch->stop();
    watch->deleteLater();
  });
  watch->start(5);
  ASSERT_TRUE(window->Dispatch(kCmApplicationBase + 1));

  EXPECT_EQ(passShown, "Pass 1 of 2: high bytes");
  const int shown = std::stoi(countShown);
  EXPECT_EQ(countShown, std::to_string(shown) + " of 31 records");
  EXPECT_TRUE(wasModal);
  const std::string sent = board.TakeAvailable();
  // The wake-up, the pass letter, the records shown, and the one that was on its way when
  // Cancel was clicked; then only the "R" that returns the board to its monitor: no "L", no "G".
  EXPECT_EQ(std::count(sent.begin(), sent.end(), ':'), shown + 1) << sent;
  EXPECT_EQ(sent.substr(sent.size() - 3), "\r\nR") << sent;
  EXPECT_EQ(sent.find('L'), std::string::npos) << sent;
  EXPECT_EQ(sent.find('G'), std::string::npos) << sent;
  EXPECT_EQ(sent.rfind("R\r\nRH:0100000012ED\r\n:0100010012EC\r\n", 0), 0u);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Download cancelled");
  EXPECT_EQ(desktop.waitCursorDepth, 0);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(DownloadCommandTest, TheConsoleShowsWhatTheLoadedBoardSays) {
  dir.Write("app.obj", DataRecords(2) + kEndRecord);
  TMarlixWindow* window = Start(PortIni("SIM", "App1TITLE=App\nApp1FILE=app.obj\n"));
  ASSERT_TRUE(window->Dispatch(kCmApplicationBase + 1));
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_TRUE(WaitUntil([&] {
    return window->Console()->Model().Text().find("Loaded 2 words at 0000-0001, checksums OK") != std::string::npos;
  })) << window->Console()->Model().Text();
}

TEST_F(DownloadCommandTest, CancelReturnsTheEmulatedBoardToItsMonitorAndTheConsoleShowsItsPrompt) {
  dir.Write("app.obj", DataRecords(200) + kEndRecord);
  TMarlixWindow* window = Start(PortIni("SIM", "App1TITLE=App\nApp1FILE=app.obj\n"));
  const size_t before = window->Console()->Model().Text().size();
  auto* watch = new QTimer(qApp);
  QObject::connect(watch, &QTimer::timeout, [&, watch] {
    auto* progress = window->findChild<QDialog*>(QStringLiteral("DownloadDialog"));
    if (!progress || !progress->isVisible()) return;
    const QString count = progress->findChild<QLabel*>(QStringLiteral("CountLabel"))->text();
    if (count.section(QLatin1Char(' '), 0, 0).toInt() < 3) return;
    progress->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    watch->stop();
    watch->deleteLater();
  });
  watch->start(5);
  ASSERT_TRUE(window->Dispatch(kCmApplicationBase + 1));
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Download cancelled");
  EXPECT_TRUE(desktop.messages.empty());
  // The monitor's answer to the "R" ends the console; nothing of the wake-up or the half pass.
  ASSERT_TRUE(WaitUntil([&] { return window->Console()->Model().Text().size() >= before + 8 &&
                                     window->Console()->Model().Text().ends_with("Marlix> "); }))
      << window->Console()->Model().Text();
  const std::string shown = window->Console()->Model().Text().substr(before);
  EXPECT_EQ(shown.find('H'), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Loaded"), std::string::npos) << shown;
  // And the monitor takes a command again: a carriage return gets its prompt.
  const size_t prompts = std::count(shown.begin(), shown.end(), '>');
  ASSERT_EQ(window->Line().Write("\r"), 1);
  EXPECT_TRUE(WaitUntil([&] {
    const std::string now = window->Console()->Model().Text().substr(before);
    return static_cast<size_t>(std::count(now.begin(), now.end(), '>')) > prompts;
  })) << window->Console()->Model().Text();
}

}  // namespace
}  // namespace marlix::test
