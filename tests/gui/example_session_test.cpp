// Help > Open Example Session: the example session copied into the folder chosen (never over a
// file of the user's) and a real marlix process started there; and the folder dialog behind it.

#include <signal.h>
#include <unistd.h>

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "controls_menu.h"
#include "file_answers.h"
#include "file_chooser.h"
#include "file_text.h"
#include "gui_support.h"
#include "modal_watch.h"

namespace marlix::test {
namespace {

namespace fs = std::filesystem;

// The session tests queue a folder answer, dispatch the menu command, then read the folder, the
// status line and the session's process id. This list serves them twice: its names are compared
// byte for byte, and its size is the number of entries a freshly filled folder may hold.
const std::vector<std::string> kExampleFiles{"MRLXDEV.INI", "blink.obj", "echo.obj", "tone.obj"};

/** The working directory of a process, or empty once it has ended. */
std::string CwdOf(qint64 pid) {
  // With an error code, read_symlink reports a vanished process as an error instead of throwing,
  // so polling can go on.
  std::error_code error;
  const fs::path cwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
  return error ? std::string() : cwd.string();
}

/** True once the process has ended (gone, or a zombie that its new parent has not reaped). */
bool Ended(qint64 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may itself hold spaces or ')', so the last ')' is the one to count
  // from. In "4711 (marlix) S 1" it is at index 12 and the state letter at 14.
  const size_t paren = text.rfind(')');
  // Text too short to hold a state counts as ended too: the process can go between the open and
  // the read.
  return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z' || text[paren + 2] == 'X';
}

class ExampleSessionTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    window = Start(PortIni("SIM"));
    window->SetFileChooser(&answers);
    // current_path() is absolute with symbolic links resolved, so the folder can be compared as
    // text with what /proc gives for the child.
    folder = fs::current_path() / "sessions";
    fs::create_directory(folder);
  }
  void TearDown() override {
    // The window holds a pointer to a member of this fixture, so it is taken back before the base
    // class tears down. The window is still null if SetUp stopped early.
    if (window) window->SetFileChooser(nullptr);
    GuiTest::TearDown();
  }
  /** Every example file in dir, byte for byte as the source tree holds it. */
  static void ExpectExamplesIn(const fs::path& dir) {
    for (const std::string& name : kExampleFiles)
      EXPECT_EQ(FileText(dir / name), FileText(fs::path(MARLIX_SOURCE_EXAMPLES) / name)) << name;
  }

  FileAnswers answers;
  TMarlixWindow* window = nullptr;
  fs::path folder;
};

TEST_F(ExampleSessionTest, CopiesTheSessionIntoTheFolderAndStartsMarlixThere) {
  window->Tools().SetSessionProgram(QStringLiteral(MARLIX_EXE));
  answers.Choose(folder);
  ASSERT_TRUE(window->Dispatch(kCmOpenExampleSession));
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_TRUE(answers.asked[0].folder) << "a folder is asked for";
  EXPECT_EQ(answers.asked[0].owner, window);
  ExpectExamplesIn(folder);
  // ExpectExamplesIn looks only at the listed names; counting the entries catches anything extra.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(kExampleFiles.size()));
  EXPECT_EQ(desktop.status.back(), "The example session is in " + folder.string() + " and starts there");

  // A real program, started in the folder, where it finds the example's configuration.
  const qint64 pid = window->Tools().SessionPid();
  // This has to stop the test: kill() with 0 would signal the test's own process group, and with
  // -1 nearly every process.
  ASSERT_GT(pid, 0);
  // A new child may still be in its parent's directory for a moment, hence the wait. An early end
  // also stops it, and the two checks below tell which happened.
  EXPECT_TRUE(WaitUntil([&] { return CwdOf(pid) == folder.string() || Ended(pid); }));
  EXPECT_EQ(CwdOf(pid), folder.string());
  EXPECT_FALSE(Ended(pid)) << "the program ended by itself";
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
  EXPECT_TRUE(WaitUntil([&] { return Ended(pid); })) << "the program did not end";
  EXPECT_GE(window->Line().Id(), 0) << "this window keeps its own line";
}

TEST_F(ExampleSessionTest, AFolderHoldingOneOfItsNamesGetsAFreshSubFolderAndCancelDoesNothing) {
  // /bin/true exits by itself, so no process is left to be killed; only the recorded id matters
  // here.
  window->Tools().SetSessionProgram(QStringLiteral("/bin/true"));
  answers.Cancel();
  ASSERT_TRUE(window->Dispatch(kCmOpenExampleSession));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(window->Tools().SessionPid(), 0);

  // The user's own MRLXDEV.INI stays, and so does a folder already called marlix-example.
  std::ofstream(folder / "MRLXDEV.INI") << "CommPort=/dev/ttyUSB0\n";
  // With the plain name taken, even by an empty folder, the copy has to go to "marlix-example-2".
  fs::create_directory(folder / "marlix-example");
  answers.Choose(folder);
  ASSERT_TRUE(window->Dispatch(kCmOpenExampleSession));
  EXPECT_EQ(FileText(folder / "MRLXDEV.INI"), "CommPort=/dev/ttyUSB0\n");
  EXPECT_TRUE(fs::is_empty(folder / "marlix-example"));
  const fs::path fresh = folder / "marlix-example-2";
  ExpectExamplesIn(fresh);
  EXPECT_EQ(desktop.status.back(), folder.string() + " holds files of the example's names: the example session went to " +
                                       fresh.string() + " and starts there");
  EXPECT_GT(window->Tools().SessionPid(), 0);
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
}

TEST_F(ExampleSessionTest, AFolderThatCannotTakeTheFilesIsToldAndNothingStarts) {
  window->Tools().SetSessionProgram(QStringLiteral("/bin/true"));
  // This path is never created, so the copy fails before any program is started.
  answers.Choose(folder / "gone");
  ASSERT_TRUE(window->Dispatch(kCmOpenExampleSession));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text,
            "The example session cannot be copied:\n" + (folder / "gone").string() + " is not a folder.");
  EXPECT_EQ(desktop.messages[0].caption, "Open Example Session");
  EXPECT_EQ(window->Tools().SessionPid(), 0);
}

TEST(FolderDialog, AsksForAFolderAndGivesItsPath) {
  ScratchDir dir;
  fs::create_directory("picked");
  QWidget owner;
  owner.show();
  const TFileQuestion question{QStringLiteral("Pick a folder"), QDir::currentPath(), {}, QStringLiteral("FolderDialog")};
  // ChooseFolder blocks until its dialog closes, so the handler must be in place before the call.
  OnModal answer([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &owner);
    EXPECT_EQ(dialog->objectName(), "FolderDialog");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("picked"));
    // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
  });
  TQtFileChooser chooser;
  const std::optional<TChosenFile> chosen = chooser.ChooseFolder(&owner, question);
  ASSERT_TRUE(chosen.has_value());
  // The relative name typed comes back as a full path under the directory the question began in.
  EXPECT_EQ(fs::path(chosen->Path.toStdString()), fs::current_path() / "picked");
}

}  // namespace
}  // namespace marlix::test
