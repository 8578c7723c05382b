// The development tools started for real by the program's own desktop services: a script
// configured as the tool sees exactly the arguments of its command line, and a tool that cannot
// be started is told in the status line, not in a message box.

#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls_menu.h"
#include "dev_tools.h"
#include "env_var.h"
#include "gui_support.h"
#include "ini_table.h"
#include "qt_desktop.h"

namespace marlix::test {
namespace {

// Writes one argument a line into started.txt beside itself, renamed into place whole.
constexpr char kTool[] = R"sh(#!/bin/sh
out="$(dirname "$0")/started.txt"
for a in "$@"; do printf '%s\n' "$a"; done > "$out.part"
mv "$out.part" "$out"
)sh";

/** While it lives, the program's own desktop services are in force instead of the recorder,
    and any message box that comes up is counted and closed. */
class RealDesktopScope {
 public:
  explicit RealDesktopScope(RecordingDesktop& recorder) : recorder_(recorder) {
    InstallDesktop(&App().Desktop());
    QObject::connect(&boxWatch_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        ++boxes;
        box->accept();
      }
    });
    boxWatch_.start(10);
  }
  ~RealDesktopScope() { InstallDesktop(&recorder_); }
  int boxes = 0;

 private:
  RecordingDesktop& recorder_;
  QTimer boxWatch_;
};

class ToolStartTest : public GuiTest {
 protected:
  std::filesystem::path Here() const { return std::filesystem::current_path(); }

  std::string WriteTool() const {
    const std::filesystem::path tool = Here() / "tool.sh";
    std::ofstream(tool) << kTool;
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    return tool.string();
  }

  /** Runs a command and returns the arguments the tool was started with (none if it never
      reported within the bound). */
  std::vector<std::string> RunAndReport(TMarlixWindow* window, uint16_t command) const {
    const std::filesystem::path report = Here() / "started.txt";
    std::filesystem::remove(report);
    EXPECT_TRUE(window->Dispatch(command));
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(report); })) << command;
    std::vector<std::string> args;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }
};

TEST_F(ToolStartTest, TheConfiguredToolSeesTheArgumentsOfItsLineLiterally) {
  const std::string tool = WriteTool();
  TMarlixWindow* window = Start(PortIni("BadValue", "Assembler=" + tool + "\nEditor=" + tool + "\n"));
  RealDesktopScope real(desktop);
  // Characters a shell would act on, and blanks that would part an option from the name, stay
  // part of the one file name.
  for (const std::string& stem : {(Here() / "a;b$(touch${IFS}x)|`id`&").string(), (Here() / "my prog -o evil").string()}) {
    ASSERT_TRUE(SetText(window->DevTools().ProgramName, stem + ".asm"));
    struct Case {
      uint16_t command;
      std::vector<std::string> args;
    };
    for (const Case& c : {Case{kCmEditProgram, {stem + ".asm"}}, Case{kCmShowListing, {stem + ".lst"}},
                          Case{kCmAssemble, {"-3225", "-lal", "-g0", stem + ".asm"}}}) {
      EXPECT_EQ(RunAndReport(window, c.command), c.args) << c.command << " " << stem;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Here() / "x"));
  EXPECT_EQ(window->statusBar()->currentMessage(), "");
  EXPECT_EQ(real.boxes, 0);
}

TEST_F(ToolStartTest, AToolThatCannotBeStartedIsToldInTheStatusLineNotInABox) {
  // The system's folders alone, so that a folder of the search path that this user may not
  // enter does not turn "not found" into "Permission denied".
  const EnvVar path("PATH", "/usr/bin:/bin");
  TMarlixWindow* window = Start(PortIni("BadValue", "Assembler=marlix-no-such-assembler\n"));
  RealDesktopScope real(desktop);
  const std::string ini = window->IniTable().FileName();
  struct Case {
    uint16_t command;
    std::string status;
  };
  // A tool the configuration does not name is not started and is told as such, never as a
  // program called "BadValue".
  for (const Case& c : {Case{kCmAssemble, "Could not start marlix-no-such-assembler: No such file or directory"},
                        Case{kCmLink, "Could not start the linker: Linker is not set in " + ini},
                        Case{kCmSimulator, "Could not start the simulator: Simulator is not set in " + ini},
                        Case{kCmEditProgram, "Could not start the editor: Editor is not set in " + ini},
                        Case{kCmShowListing, "Could not start the editor: Editor is not set in " + ini}}) {
    ASSERT_TRUE(window->Dispatch(c.command));
    Spin();
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), c.status);
  }
  EXPECT_EQ(real.boxes, 0);
}

}  // namespace
}  // namespace marlix::test
