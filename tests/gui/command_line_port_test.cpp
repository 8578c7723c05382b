// The line's flags of the command line on the real window: the line opens with them over the
// configuration's values, the Port dialog offers them, and no file is written or changed, with a
// configuration and without one.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QComboBox>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "env_var.h"
#include "file_text.h"
#include "gui_support.h"
#include "line_options.h"
#include "port_dialog.h"
#include "slave_rate.h"

namespace marlix::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir, ignored))
    names.push_back(fs::relative(entry.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

class CommandLinePort : public GuiTest {
 protected:
  void TearDown() override {
    GuiTest::TearDown();
    App().SetLineOptions({});
  }
  bool Connected(const std::string& text) const {
    return WaitUntil([&] { return !desktop.status.empty() && desktop.status.back() == text; });
  }
  /** The settings the Port dialog offers, opened from the status line's port field. */
  std::vector<std::string> DialogOffers(TMarlixWindow* window) const {
    auto* button = window->statusBar()->findChild<QToolButton*>(QStringLiteral("PortButton"));
    if (!button) return {};
    button->click();
    TPortDialog* dialog = window->Port().PortDialog();
    if (!dialog) return {};
    std::vector<std::string> offered;
    for (const char* name : {"PortName", "BaudRate", "DataBits", "Parity", "StopBits"})
      offered.push_back(dialog->findChild<QComboBox*>(QString::fromLatin1(name))->currentText().toStdString());
    dialog->reject();
    return offered;
  }

  /** A home of the test's own, beside the working directory, so that no user's configuration
      is found and whatever would be made there shows. */
  struct Home {
    Home() {
      std::string pattern = (fs::temp_directory_path() / "marlix-home-XXXXXX").string();
      if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Home() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
    fs::path path;
  };
  Home home_;
  EnvVar homeVar_{"HOME", home_.path.c_str()};
  EnvVar xdg_{"XDG_CONFIG_HOME", nullptr};
};

TEST_F(CommandLinePort, FlagsGoOverTheConfigurationAndTheFileStaysAsItWas) {
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  // A configuration that names another port and another rate, with a comment and CR LF ends.
  const std::string ini = "; bench\r\nCommPort=/dev/marlix-not-this-one ; the board\r\nBaudRate=9600\r\n"
                          "BitsPerWord=8\r\nParity=0\r\nNumberStopBits=0\r\nEditor=vi\r\n";
  TLineOptions flags;
  flags.Port = board.SlavePath();
  flags.BaudRate = 19200;
  App().SetLineOptions(flags);
  TMarlixWindow* window = Start(ini);
  ASSERT_TRUE(Connected("Connected: " + board.SlavePath() + " 19200 8N1")) << desktop.status.back();
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  EXPECT_EQ(TtyOutputRate(board.MasterFd()), 19200u) << "the tty itself runs at the flag's rate";
  EXPECT_EQ(DialogOffers(window),
            (std::vector<std::string>{board.SlavePath(), "19200", "8", "None", "1"}));

  window->CloseWindow();
  EXPECT_EQ(FileText(fs::current_path() / "MRLXDEV.INI"), ini);
  EXPECT_EQ(FilesIn(fs::current_path()), std::vector<std::string>{"MRLXDEV.INI"}) << "nothing else was written";
}

// The flags the command line leaves out stay as the configuration has them. (A pseudo-terminal
// carries neither parity nor fewer data bits, so the stop bits stand for every setting.)
TEST_F(CommandLinePort, ASettingGivenAloneChangesOnlyItself) {
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  TLineOptions flags;
  flags.StopBits = 2;
  App().SetLineOptions(flags);
  Start("CommPort=" + board.SlavePath() + "\nBaudRate=4800\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  ASSERT_TRUE(Connected("Connected: " + board.SlavePath() + " 4800 8N2")) << desktop.status.back();
  termios t{};
  ASSERT_EQ(::tcgetattr(board.MasterFd(), &t), 0);
  EXPECT_EQ(TtyOutputRate(board.MasterFd()), 4800u);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

// With a port on the command line, no configuration is needed: no box, 9600 8N1 but for the
// flags, and no file made anywhere.
TEST_F(CommandLinePort, WithAPortNoConfigurationIsNeededAndNoneIsMade) {
  PtyMaster board;
  ASSERT_TRUE(board.Ok());
  TLineOptions flags;
  flags.Port = board.SlavePath();
  flags.StopBits = 2;
  App().SetLineOptions(flags);
  App().InitMainWindow();
  TMarlixWindow* window = App().MainWindow();
  ASSERT_TRUE(Connected("Connected: " + board.SlavePath() + " 9600 8N2")) << desktop.status.back();
  EXPECT_EQ(TtyOutputRate(board.MasterFd()), 9600u);
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  window->CloseWindow();
  EXPECT_EQ(FilesIn(fs::current_path()), std::vector<std::string>{});
  EXPECT_EQ(FilesIn(home_.path), std::vector<std::string>{});
}

}  // namespace
}  // namespace marlix::test
