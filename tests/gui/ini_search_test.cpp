// Where the program's configuration comes from: the working directory, the user's own under
// ~/.config/marlix, or the file named on the command line; and what the window says when there
// is none, or when it names no port. HOME and XDG_CONFIG_HOME point into a scratch directory, so
// the configuration of whoever runs the tests plays no part.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "env_var.h"
#include "non_copyable.h"
#include "gui_support.h"
#include "qt_desktop.h"

namespace marlix::test {
namespace {

namespace fs = std::filesystem;

/** A directory of its own for the user's files, beside the working directory. */
class UserDir : NonCopyable {
 public:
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
  TMarlixWindow* StartWithoutLocalFile() {
    App().InitMainWindow();
    return App().MainWindow();
  }
  static std::string Cwd() { return fs::current_path().string(); }
  void ExpectNoBadValue() const {
    for (const std::string& text : desktop.status) EXPECT_EQ(text.find("BadValue"), std::string::npos) << text;
  }

  UserDir user_;
  EnvVar home_{"HOME", (user_ / "home").c_str()};
  EnvVar xdg_{"XDG_CONFIG_HOME", nullptr};
};

TEST_F(IniSearchTest, NowhereIsToldOnceAndAsksForAPort) {
  TMarlixWindow* window = StartWithoutLocalFile();
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Unable to open .INI file");
  EXPECT_EQ(desktop.messages[0].caption, "File Error");
  EXPECT_EQ(desktop.messages[0].owner, nullptr);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "No MRLXDEV.INI in " + Cwd() + " or ~/.config/marlix: choose a port");
  EXPECT_LT(window->Line().Id(), 0);
  EXPECT_EQ(window->IniPath(), Home() + "/.config/marlix/MRLXDEV.INI");
  EXPECT_TRUE(window->TimerRunning());
  ExpectNoBadValue();
}

TEST_F(IniSearchTest, NowhereUnderXdgConfigHomeSavesThere) {
  const EnvVar xdg("XDG_CONFIG_HOME", (user_ / "cfg").c_str());
  TMarlixWindow* window = StartWithoutLocalFile();
  EXPECT_EQ(desktop.messages.size(), 1u);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "No MRLXDEV.INI in " + Cwd() + " or " + (user_ / "cfg/marlix").string() +
                                       ": choose a port");
  EXPECT_EQ(window->IniPath(), (user_ / "cfg/marlix/MRLXDEV.INI").string());
}

TEST_F(IniSearchTest, TheUsersOwnOpensItsPort) {
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  const std::string ini = UserFile("home/.config/marlix/MRLXDEV.INI", PortIni(board.SlavePath(), "App1TITLE=Blink\n"));
  TMarlixWindow* window = StartWithoutLocalFile();
  EXPECT_TRUE(desktop.messages.empty());
  ASSERT_GE(window->Line().Id(), 0);
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Connected: " + board.SlavePath() + " 9600 8N1");
  EXPECT_EQ(window->IniPath(), ini);
}

TEST_F(IniSearchTest, TheWorkingDirectoryComesFirst) {
  PtyMaster local;
  ASSERT_TRUE(local.Ok());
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
  App().SetIniFile(ini);
  TMarlixWindow* window = Start(PortIni("/dev/marlix-not-this-one"));
  ASSERT_GE(window->Line().Id(), 0) << desktop.status.back();
  EXPECT_EQ(desktop.status.back(), "Connected: " + named.SlavePath() + " 9600 8N1");
  EXPECT_EQ(window->IniPath(), ini);
}

TEST_F(IniSearchTest, AMissingNamedFileIsNamed) {
  const std::string ini = (user_ / "lab/none.ini").string();
  App().SetIniFile(ini);
  TMarlixWindow* window = Start(PortIni("/dev/marlix-not-this-one"));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Unable to open .INI file");
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Cannot open " + ini + " (No such file or directory): choose a port");
  EXPECT_LT(window->Line().Id(), 0);
  EXPECT_EQ(window->IniPath(), ini);
}

TEST_F(IniSearchTest, AFileFoundThatCannotBeReadIsNamed) {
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
  EXPECT_EQ(desktop.messages[0].owner, HandleOf(window));
  ASSERT_FALSE(desktop.status.empty());
  EXPECT_EQ(desktop.status.back(), "Not connected: CommPort is missing from " + Cwd() + "/MRLXDEV.INI");
  ExpectNoBadValue();
}

TEST_F(IniSearchTest, ALongValueCutIsNamedOnTheStatusLine) {
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  TMarlixWindow* window = Start("\xEF\xBB\xBF" + PortIni(board.SlavePath(), "App3FILE=" + std::string(64, 'f') + ".obj\n"));
  ASSERT_GE(window->Line().Id(), 0);
  EXPECT_EQ(desktop.status.back(), "Connected: " + board.SlavePath() + " 9600 8N1, App3FILE cut to 59 characters");
}

}  // namespace
}  // namespace marlix::test
