// Where the program's configuration comes from: the working directory, the user's own under
// ~/.config/marlix, or the file named on the command line; what the window says when there is
// none, or when it names no port; and the Port dialog that a start with no file at all opens,
// whose Connect writes the example session's configuration. HOME and XDG_CONFIG_HOME point into a scratch directory, so
// the configuration of whoever runs the tests plays no part.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <iterator>
#include <vector>

#include "controls_menu.h"
#include "env_var.h"
#include "file_text.h"
#include "modal_watch.h"
#include "non_copyable.h"
#include "gui_support.h"
#include "ini_table.h"
#include "port_dialog.h"
#include "qt_desktop.h"

namespace marlix::test {
namespace {

namespace fs = std::filesystem;

/** A directory of its own for the user's files, beside the working directory. */
class UserDir : NonCopyable {
 public:
  // mkdtemp replaces the X characters in the string itself, so pattern holds the real name
  // afterwards. On failure path_ stays empty, which SetUp turns into a failed test and the
  // destructor takes as nothing to remove.
  UserDir() {
    std::string pattern = (fs::temp_directory_path() / "marlix-user-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~UserDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

class IniSearchTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_FALSE(user_.Path().empty());
  }
  void TearDown() override {
    GuiTest::TearDown();
    // The application object is shared by all tests, so a file named by one test would otherwise
    // be used by the next.
    App().SetIniFile("");
  }
  /** Writes a file under the scratch home (made with its directories); its path. */
  std::string UserFile(const std::string& relative, const std::string& text) const {
    const fs::path path = user_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string Home() const { return (user_ / "home").string(); }
  // Unlike Start, writes no MRLXDEV.INI into the working directory, so the search has to go on to
  // the user's directory.
  TMarlixWindow* StartWithoutLocalFile() {
    App().InitMainWindow();
    return App().MainWindow();
  }
  static std::string Cwd() { return fs::current_path().string(); }
  void ExpectNoBadValue() const {
    for (const std::string& text : desktop.status) EXPECT_EQ(text.find("BadValue"), std::string::npos) << text;
  }

  // The order of these members matters: user_ must exist before home_, whose value is built from
  // its path, and the directory is removed only after both variables are gone.
  UserDir user_;
  EnvVar home_{"HOME", (user_ / "home").c_str()};
  EnvVar xdg_{"XDG_CONFIG_HOME", nullptr};
};

/** The start's Port dialog, asked for the port: the texts at its top and its buttons. */
struct FirstRunDialog {
  // The cast gives null when the modal window is not the Port dialog. The other methods use the
  // pointer unchecked, so tests assert that it is not null first.
  explicit FirstRunDialog(QWidget* modal) : dialog(qobject_cast<TPortDialog*>(modal)) {}
  std::string Field(const char* name) const {
    return dialog->findChild<QComboBox*>(QString::fromLatin1(name))->currentText().toStdString();
  }
  // A missing label gives a readable text instead of a crash, so the comparison in the test fails
  // and shows why.
  std::string Text() const {
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("FirstRunText"));
    return label ? label->text().toStdString() : std::string("(no text at the top)");
  }
  // Sets the edit text rather than picking an entry, so the values need not be in the boxes'
  // lists.
  void Choose(const std::string& port, const std::string& baud) const {
    dialog->findChild<QComboBox*>(QStringLiteral("PortName"))->setEditText(QString::fromStdString(port));
    dialog->findChild<QComboBox*>(QStringLiteral("BaudRate"))->setEditText(QString::fromStdString(baud));
  }
  void Press(const char* name) const { dialog->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
  TPortDialog* dialog;
};

// Replaces the first occurrence only. When the text to replace is absent the test fails and the
// text comes back unchanged, so a changed example file cannot slip through as a replacement that
// did nothing.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Titles come in menu order without the separators, so a comparison checks the order as well as
// the names.
std::vector<std::string> ApplicationTitles(TMarlixWindow* window) {
  std::vector<std::string> titles;
  for (QAction* action : window->menuBar()->actions()[kApplicationsPopup]->menu()->actions())
    if (!action->isSeparator()) titles.push_back(action->text().toStdString());
  return titles;
}

TEST_F(IniSearchTest, NowhereAsksForThePortAndConnectWritesTheExampleConfiguration) {
  // The example session as installed, of which only blink.obj is there (on a path short enough
  // for a value of the configuration).
  const fs::path installed = fs::current_path() / "i";
  fs::create_directory(installed);
  std::ofstream(installed / "blink.obj") << ":00000001FF\n";
  std::string text;
  std::string offered;
  // Starts as true, the value the test does not expect, so the check also fails if the dialog
  // never came.
  bool saveShown = true;
  TMarlixWindow* window = nullptr;
  // An ASSERT in here leaves only this callback, not the test, so the test body checks the results
  // again. The texts and offered settings are read before Choose and Connect, which change them.
  const OnModal answer([&](QWidget* modal) {
    const FirstRunDialog first(modal);
    ASSERT_NE(first.dialog, nullptr) << "not the Port dialog: " << modal->windowTitle().toStdString();
    EXPECT_TRUE(first.dialog->AsksFirstConfiguration());
    text = first.Text();
    saveShown = first.dialog->findChild<QPushButton*>(QStringLiteral("SaveDefault"))->isVisible();
    offered = first.Field("PortName") + " " + first.Field("BaudRate") + " " + first.Field("DataBits") + " " +
              first.Field("Parity") + " " + first.Field("StopBits");
    // The streamed text is evaluated only when the check fails, that is when there is at least one
    // message, so index 0 is valid. The same holds for the like checks below.
    EXPECT_TRUE(desktop.messages.empty()) << "no box before the dialog: " << desktop.messages[0].text;
    first.Choose("SIM", "57600");
    first.Press("Connect");
  });
  window = StartWithoutLocalFile();
  // Must be set before the event loop runs: the dialog is answered during the wait below, and
  // Connect needs the directory to write the full path of blink.obj. The status checked in between
  // is still the one from before the dialog was answered.
  window->SetInstalledExamples(QString::fromStdString(installed.string()));
  EXPECT_EQ(desktop.status.back(), "No MRLXDEV.INI in " + Cwd() + " or ~/.config/marlix: choose a port");
  ASSERT_TRUE(WaitUntil([&] { return !desktop.status.empty() && desktop.status.back().starts_with("Connected"); }))
      << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: SIM 57600 8N1");
  EXPECT_EQ(text, "Unable to open .INI file\nNo MRLXDEV.INI in " + Cwd() +
                      " or ~/.config/marlix.\nConnect writes a new configuration with this port to "
                      "~/.config/marlix/MRLXDEV.INI.");
  EXPECT_FALSE(saveShown) << "Connect is what saves here";
  EXPECT_EQ(offered, "SIM 115200 8 None 1") << "the example session's own settings are offered";
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;

  // The example's whole text, its comments kept, with the port's settings chosen and the
  // object file that is installed named where it is.
  const std::string ini = Home() + "/.config/marlix/MRLXDEV.INI";
  EXPECT_EQ(window->IniPath(), ini);
  // The expected file is built from the example in the source tree: BaudRate=115200 becomes
  // BaudRate=57600, and App1FILE gets the full path because blink.obj is the only object file
  // created above. The port needs no replacement, since SIM is what the example already offers.
  // All else must match byte for byte.
  EXPECT_EQ(FileText(ini), Replaced(Replaced(FileText(MARLIX_SOURCE_EXAMPLES "/MRLXDEV.INI"), "BaudRate=115200",
                                             "BaudRate=57600"),
                                    "App1FILE=blink.obj", "App1FILE=" + (installed / "blink.obj").string()));
  // Taken up as the program's configuration.
  EXPECT_FALSE(window->FirstRun());
  EXPECT_STREQ(window->IniTable().Lookup("Assembler"), "xasm");
  EXPECT_EQ(ApplicationTitles(window), (std::vector<std::string>{"Blink", "Tone", "Echo"}));
  EXPECT_GE(window->Line().Id(), 0);
  // The status may say Connected before the dialog has closed, so its end is waited for
  // separately.
  EXPECT_TRUE(WaitUntil([&] { return !window->Port().PortDialog(); })) << "the dialog is gone";
  ExpectNoBadValue();
}

TEST_F(IniSearchTest, NowhereUnderXdgConfigHomeCancelWritesNothingAndTellsNothing) {
  // Covers the fixture's own setting of the variable. It is local, so it ends with the test body,
  // before TearDown closes the window.
  const EnvVar xdg("XDG_CONFIG_HOME", (user_ / "cfg").c_str());
  std::string text;
  const OnModal answer([&](QWidget* modal) {
    const FirstRunDialog first(modal);
    ASSERT_NE(first.dialog, nullptr);
    text = first.Text();
    first.Press("Cancel");
  });
  TMarlixWindow* window = StartWithoutLocalFile();
  // Both halves are needed: before the dialog opens there is no Port dialog either, and the text
  // alone is set before Cancel has been pressed.
  ASSERT_TRUE(WaitUntil([&] { return !text.empty() && !window->Port().PortDialog(); }));
  const std::string cfg = (user_ / "cfg/marlix").string();
  EXPECT_EQ(text, "Unable to open .INI file\nNo MRLXDEV.INI in " + Cwd() + " or " + cfg +
                      ".\nConnect writes a new configuration with this port to " + cfg + "/MRLXDEV.INI.");
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "No MRLXDEV.INI in " + Cwd() + " or " + cfg + ": choose a port");
  // The path is settled although nothing was written: it is where Connect would have put the file.
  EXPECT_EQ(window->IniPath(), cfg + "/MRLXDEV.INI");
  EXPECT_FALSE(fs::exists(user_ / "cfg")) << "nothing is written";
  // A negative id means that no line is open. The window still runs its timer and still counts as
  // a first run, whereas a successful Connect ends that state.
  EXPECT_LT(window->Line().Id(), 0);
  EXPECT_TRUE(window->TimerRunning());
  EXPECT_TRUE(window->FirstRun());
  ExpectNoBadValue();
}

TEST_F(IniSearchTest, AConfigurationThatCannotBeWrittenIsToldAndTheDialogStays) {
  // The user's configuration is a link that leads nowhere: there is none to read, and none is
  // written in the link's place.
  fs::create_directories(user_ / "cfg/marlix");
  fs::create_symlink(user_ / "gone.ini", user_ / "cfg/marlix/MRLXDEV.INI");
  const EnvVar xdg("XDG_CONFIG_HOME", (user_ / "cfg").c_str());
  bool stayed = false;
  const OnModal answer([&](QWidget* modal) {
    const FirstRunDialog first(modal);
    ASSERT_NE(first.dialog, nullptr);
    first.Choose("SIM", "9600");
    first.Press("Connect");
    // click() runs its handlers before it returns, so the failed write has been dealt with by now.
    // Cancel must follow, because the wait in the test body needs the dialog to be gone.
    stayed = first.dialog->isVisible();
    first.Press("Cancel");
  });
  TMarlixWindow* window = StartWithoutLocalFile();
  ASSERT_TRUE(WaitUntil([&] { return !desktop.messages.empty() && !window->Port().PortDialog(); }));
  EXPECT_TRUE(stayed);
  ASSERT_EQ(desktop.messages.size(), 1u);
  const std::string ini = (user_ / "cfg/marlix/MRLXDEV.INI").string();
  EXPECT_EQ(desktop.messages[0].text, "Cannot write the configuration " + ini + ":\n" + ini +
                                          " is a symbolic link to " + (user_ / "gone.ini").string() +
                                          ", which does not exist.");
  EXPECT_EQ(desktop.messages[0].caption, "Port");
  EXPECT_TRUE(fs::is_symlink(ini));
  // Writing through the link would have created this file, and replacing the link would have
  // failed the check above; together they show that Connect touched neither.
  EXPECT_FALSE(fs::exists(user_ / "gone.ini"));
  EXPECT_LT(window->Line().Id(), 0);
}

TEST_F(IniSearchTest, TheUsersOwnOpensItsPort) {
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  const std::string ini = UserFile("home/.config/marlix/MRLXDEV.INI", PortIni(board.SlavePath(), "App1TITLE=Blink\n"));
  TMarlixWindow* window = StartWithoutLocalFile();
  EXPECT_TRUE(desktop.messages.empty());
  ASSERT_GE(window->Line().Id(), 0);
  ASSERT_FALSE(desktop.status.empty());
  // PortIni gives BitsPerWord=8, Parity=0 and NumberStopBits=0, which the status shows as 8N1: the
  // stop bits value 0 stands for one stop bit.
  EXPECT_EQ(desktop.status.back(), "Connected: " + board.SlavePath() + " 9600 8N1");
  EXPECT_EQ(window->IniPath(), ini);
}

TEST_F(IniSearchTest, TheWorkingDirectoryComesFirst) {
  PtyMaster local;
  ASSERT_TRUE(local.Ok());
  // The user's file names a port that cannot be opened, so choosing it over the local file would
  // leave the line closed and fail the test.
  UserFile("home/.config/marlix/MRLXDEV.INI", PortIni("/dev/marlix-not-this-one"));
  TMarlixWindow* window = Start(PortIni(local.SlavePath()));
  ASSERT_GE(window->Line().Id(), 0) << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: " + local.SlavePath() + " 9600 8N1");
  EXPECT_EQ(window->IniPath(), Cwd() + "/MRLXDEV.INI");
}

TEST_F(IniSearchTest, ANamedFileIsTakenWithoutASearch) {
  PtyMaster named;
  ASSERT_TRUE(named.Ok());
  const std::string ini = UserFile("lab/board.ini", PortIni(named.SlavePath()));
  // Has to come before Start, which brings up the window and reads the configuration. The file
  // that Start writes in the working directory names a port that cannot be opened, so falling back
  // on a search would show.
  App().SetIniFile(ini);
  TMarlixWindow* window = Start(PortIni("/dev/marlix-not-this-one"));
  ASSERT_GE(window->Line().Id(), 0) << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: " + named.SlavePath() + " 9600 8N1");
  EXPECT_EQ(window->IniPath(), ini);
}

TEST_F(IniSearchTest, AMissingNamedFileIsOfferedAndWrittenWhereNamed) {
  // Only the path is made up here; not even the lab directory exists, so Connect has to create it
  // along with the file.
  const std::string ini = (user_ / "lab/none.ini").string();
  App().SetIniFile(ini);
  std::string text;
  const OnModal answer([&](QWidget* modal) {
    const FirstRunDialog first(modal);
    ASSERT_NE(first.dialog, nullptr);
    text = first.Text();
    first.Choose("SIM", "9600");
    first.Press("Connect");
  });
  // A local configuration does exist, yet the missing named file must still lead to the dialog
  // rather than to this one.
  TMarlixWindow* window = Start(PortIni("/dev/marlix-not-this-one"));
  EXPECT_EQ(desktop.status.back(), "Cannot open " + ini + " (No such file or directory): choose a port");
  ASSERT_TRUE(WaitUntil([&] { return desktop.status.back().starts_with("Connected"); })) << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: SIM 9600 8N1");
  EXPECT_EQ(text, "Unable to open .INI file\n" + ini + " does not exist.\nConnect writes a new configuration with "
                  "this port to " + ini + ".");
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  EXPECT_EQ(window->IniPath(), ini);
  EXPECT_STREQ(window->IniTable().Lookup("BaudRate"), "9600");
  // The dialog has no field for the editor that the test sets, so finding it shows that more than
  // the port's settings was written.
  EXPECT_STREQ(window->IniTable().Lookup("Editor"), "xedit");
  EXPECT_FALSE(fs::exists(Home() + "/.config/marlix")) << "the file named is the one written";
}

TEST_F(IniSearchTest, AFileFoundThatCannotBeReadIsNamed) {
  // A directory under the file's name exists but cannot be read as a file. The search must stop
  // there and name it; going on would take the user's file written next and hide the problem.
  // Unlike a start with no file at all, this one shows a message box.
  fs::create_directory(fs::current_path() / "MRLXDEV.INI");
  UserFile("home/.config/marlix/MRLXDEV.INI", PortIni("/dev/marlix-not-this-one"));
  TMarlixWindow* window = StartWithoutLocalFile();
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Unable to open .INI file");
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(),
            "Cannot open " + Cwd() + "/MRLXDEV.INI (a directory, not a regular file): choose a port");
  EXPECT_EQ(window->IniPath(), Cwd() + "/MRLXDEV.INI");
}

TEST_F(IniSearchTest, AFileWithoutCommPortSaysSoAndTheWindowOwnsThePortsBox) {
  TMarlixWindow* window = Start("BaudRate=9600\nBitsPerWord=8\n");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Error setting up COM port");
  EXPECT_EQ(desktop.messages[0].caption, "Comm Error");
  // The box must belong to the main window, not stand without an owner.
  EXPECT_EQ(desktop.messages[0].owner, HandleOf(window));
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Not connected: CommPort is missing from " + Cwd() + "/MRLXDEV.INI");
  ExpectNoBadValue();
}

TEST_F(IniSearchTest, ALongValueCutIsNamedOnTheStatusLine) {
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  // The text starts with a UTF-8 byte order mark directly before CommPort, so the port is found
  // only if the mark is skipped. The value of App3FILE is 64 letters and ".obj", 68 characters, of
  // which 59 are kept; the line still opens and the cut is told behind the connection.
  TMarlixWindow* window = Start("\xEF\xBB\xBF" + PortIni(board.SlavePath(), "App3FILE=" + std::string(64, 'f') + ".obj\n"));
  ASSERT_GE(window->Line().Id(), 0);
  EXPECT_EQ(desktop.status.back(), "Connected: " + board.SlavePath() + " 9600 8N1, App3FILE cut to 59 characters");
}

}  // namespace
}  // namespace marlix::test
