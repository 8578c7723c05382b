// The Development, Filters, Help and About commands in the running program: their dialogs,
// their messages, and the command lines they start (recorded, not started).

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <string>
#include <vector>

#include "about_dialog.h"
#include "controls_menu.h"
#include "dev_tools.h"
#include "gui_support.h"
#include "modal_watch.h"
#include "qt_desktop.h"

namespace marlix::test {
namespace {

// Every test starts a window, sends it a menu command through Dispatch and then compares what the
// test desktop collected in started, messages, status or help. A command that opens a dialog
// returns from Dispatch only when the dialog has closed, so the OnModal handler that answers it is
// set up first and hands its findings back through captured locals. The chosen program name and
// the assembler parameters live in the window's DevTools, where the dialogs change them and the
// tool commands read them. kTools names all four tools; tests of missing or overlong names pass
// their own lines instead.
const std::string kTools = "Assembler=xasm\nEditor=xedit\nLinker=xlnk\nSimulator=xsim\n";

class ToolCommandTest : public GuiTest {
 protected:
  /** Starts the program with no serial line; the message about the line is not ours. */
  TMarlixWindow* StartWithout(const std::string& more) {
    TMarlixWindow* window = Start(PortIni("BadValue", more));
    // Tests count messages from zero, so the one about the line has to go before they begin; the
    // status texts stay and are cleared where a test counts them.
    desktop.messages.clear();
    return window;
  }

  /** Set program Name in the real file dialog, confirming the file of that name in the
      current directory, or cancelling when name is empty; returns the pattern the dialog
      opened with. */
  std::string SetProgramName(TMarlixWindow* window, const std::string& name) {
    std::string pattern;
    // The handler returns void, so ASSERT can be used in it; a failed one leaves only the handler.
    // The function around it returns a string and has to use EXPECT.
    OnModal answer([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      // A dialog without filters gives an empty pattern here instead of an index out of range.
      pattern = dialog->nameFilters().value(0).toStdString();
      if (name.empty()) {
        dialog->reject();
        return;
      }
      // Typed into the name field, as the user would.
      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(field, nullptr);
      field->setText(QString::fromStdString(name));
      // QFileDialog declares accept protected while QDialog has it public; the call is virtual, so
      // the cast still reaches the override.
      static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept checks the file
    });
    EXPECT_TRUE(window->Dispatch(kCmSetProgramName));
    return pattern;
  }

  /** Asm Parameters: the text offered, after typing entry and OK (or Cancel). */
  std::string AsmParamsDialog(TMarlixWindow* window, const std::string& entry, bool ok) {
    std::string offered;
    OnModal answer([&](QWidget* modal) {
      auto* dialog = qobject_cast<QInputDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), "Select Assembler Parameters");
      EXPECT_EQ(dialog->labelText(), "");
      // Read before the entry is typed, or the result would be the entry and not the text the
      // command offered.
      offered = dialog->textValue().toStdString();
      auto* edit = dialog->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      // The field takes more than the 39 characters that can be stored, so an entry of 40 reaches
      // the program's own length check uncut.
      EXPECT_EQ(edit->maxLength(), 79);
      edit->setText(QString::fromStdString(entry));
      if (ok) dialog->accept();
      else dialog->reject();
    });
    EXPECT_TRUE(window->Dispatch(kCmAsmParams));
    return offered;
  }

  // The placeholder keeps back() off an empty list and makes a comparison fail readably when no
  // tool was started.
  std::string LastStarted() const { return desktop.started.empty() ? "(nothing)" : desktop.started.back(); }
};

TEST_F(ToolCommandTest, FiltersAndExamplesOnlySayNotImplemented) {
  TMarlixWindow* window = StartWithout(kTools);
  for (uint16_t command : {kCmFilters, kCmExamples}) {
    // Cleared in each round, so that the count of one below belongs to this command alone.
    desktop.messages.clear();
    ASSERT_TRUE(window->Dispatch(command));
    ASSERT_EQ(desktop.messages.size(), 1u) << command;
    EXPECT_EQ(desktop.messages[0].text, "Not implemented yet!");
    EXPECT_EQ(desktop.messages[0].caption, "Future Version?");
    EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
    EXPECT_EQ(desktop.messages[0].owner, HandleOf(window));
  }
  EXPECT_TRUE(desktop.started.empty());
  // Neither command may touch the tool settings: both still hold their values from the start.
  EXPECT_EQ(std::string(window->DevTools().ProgramName.data()), "");
  EXPECT_EQ(std::string(window->DevTools().AsmParams.data()), "-3225 -lal -g0");
}

TEST_F(ToolCommandTest, ToolsStartOnTheProgramChosenAndOnThePatternAfterCancel) {
  TMarlixWindow* window = StartWithout(kTools);
  // The file has to exist before the dialog is answered, since accepting checks the name typed.
  dir.Write("prog.asm", "; a program\n");
  const std::string prog = (std::filesystem::current_path() / "prog.asm").string();
  // Cuts the three letters of "asm" and keeps the dot, so "/tmp/prog.asm" becomes "/tmp/prog." and
  // the listing "/tmp/prog.lst".
  const std::string stem = prog.substr(0, prog.size() - 3);
  struct Step {
    uint16_t command;
    std::string line;
  };
  // With no program chosen the assembler's line still ends in the blank that parts the parameters
  // from the empty name. The linker and the simulator get no arguments at all.
  const std::vector<Step> nothingChosen = {
      {kCmAssemble, "xasm -3225 -lal -g0 "}, {kCmLink, "xlnk"}, {kCmSimulator, "xsim"}};
  const std::vector<Step> chosen = {{kCmAssemble, "xasm -3225 -lal -g0 " + prog},
                                    {kCmEditProgram, "xedit " + prog},
                                    {kCmShowListing, "xedit " + stem + "lst"}};
  // Cancelling does not bring back the earlier choice: the name becomes the pattern "*.asm", and
  // the tools are handed it as it stands.
  const std::vector<Step> afterCancel = {{kCmAssemble, "xasm -3225 -lal -g0 *.asm"}, {kCmEditProgram, "xedit *.asm"}};

  auto run = [&](const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      ASSERT_TRUE(window->Dispatch(step.command));
      EXPECT_EQ(LastStarted(), step.line) << step.command;
    }
  };
  run(nothingChosen);
  EXPECT_EQ(SetProgramName(window, "prog.asm"), "*.asm *.ASM");
  EXPECT_EQ(std::string(window->DevTools().ProgramName.data()), prog);
  run(chosen);
  SetProgramName(window, "");
  EXPECT_EQ(std::string(window->DevTools().ProgramName.data()), "*.asm");
  run(afterCancel);
  // LastStarted sees only the newest line; the total of 3 + 3 + 2 = 8 shows that no command
  // started a tool twice.
  EXPECT_EQ(desktop.started.size(), nothingChosen.size() + chosen.size() + afterCancel.size());
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ToolCommandTest, ToolsTheConfigurationDoesNotNameAreNotStarted) {
  TMarlixWindow* window = StartWithout("");
  for (uint16_t command : {kCmAssemble, kCmEditProgram, kCmShowListing, kCmLink, kCmSimulator}) {
    desktop.status.clear();
    ASSERT_TRUE(window->Dispatch(command));
    ASSERT_EQ(desktop.status.size(), 1u) << command;
    EXPECT_NE(desktop.status[0].find(" is not set in "), std::string::npos) << desktop.status[0];
    // A missing entry must be told as not set, not as a tool called "BadValue".
    EXPECT_EQ(desktop.status[0].find("BadValue"), std::string::npos) << desktop.status[0];
  }
  EXPECT_TRUE(desktop.started.empty());
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ToolCommandTest, AsmParametersCancelKeepsOkTakesEmptyOffersTheDefaultAgain) {
  TMarlixWindow* window = StartWithout(kTools);
  SetText(window->DevTools().ProgramName, "prog.asm");

  EXPECT_EQ(AsmParamsDialog(window, "-changed", false), "-3225 -lal -g0");
  // Cancel drops "-changed" although it was typed into the field.
  EXPECT_EQ(std::string(window->DevTools().AsmParams.data()), "-3225 -lal -g0");

  EXPECT_EQ(AsmParamsDialog(window, "-g1", true), "-3225 -lal -g0");
  EXPECT_EQ(std::string(window->DevTools().AsmParams.data()), "-g1");
  EXPECT_EQ(AsmParamsDialog(window, "", true), "-g1");
  EXPECT_EQ(std::string(window->DevTools().AsmParams.data()), "");
  ASSERT_TRUE(window->Dispatch(kCmAssemble));
  // Two blanks: one follows the tool's name, the other follows the parameters, which are now
  // empty.
  EXPECT_EQ(LastStarted(), "xasm  prog.asm");

  // Empty parameters make the dialog offer the default, but offering it stores nothing: after
  // Cancel they are still empty.
  EXPECT_EQ(AsmParamsDialog(window, "-x", false), "-3225 -lal -g0");
  EXPECT_EQ(std::string(window->DevTools().AsmParams.data()), "");
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ToolCommandTest, AsmParametersLongerThan39AreRefusedWithAMessage) {
  TMarlixWindow* window = StartWithout(kTools);
  // A value other than the default, so that a refusal that keeps the old text can be told from one
  // that resets it.
  ASSERT_TRUE(SetText(window->DevTools().AsmParams, "-g1"));
  // 40 characters, one more than fits; the whole entry is refused, not cut to 39.
  AsmParamsDialog(window, std::string(39, 'x') + "y", true);
  EXPECT_EQ(std::string(window->DevTools().AsmParams.data()), "-g1");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].text.find("39"), std::string::npos) << desktop.messages[0].text;
  EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
  EXPECT_EQ(desktop.messages[0].owner, HandleOf(window));

  // Exactly 39 is still taken, and the message count stays at the one from the refusal before.
  AsmParamsDialog(window, std::string(39, 'x'), true);
  EXPECT_EQ(std::string(window->DevTools().AsmParams.data()), std::string(39, 'x'));
  EXPECT_EQ(desktop.messages.size(), 1u);
}

TEST_F(ToolCommandTest, LinesTooLongForTheirBufferAreRefusedAndNothingStarts) {
  // The longest tool name the configuration holds (59) and the longest program name (79):
  // too long for the 119 characters of Assemble and Edit program, not for the listing's 149.
  const std::string editor(59, 'e');
  TMarlixWindow* window = StartWithout("Assembler=" + editor + "\nEditor=" + editor + "\n");
  // The name is 75 + 4 = 79 characters. Edit program needs 59 + 1 + 79 = 139, over 119; Assemble
  // adds the 14 of the default parameters and a blank, 154 in all. The listing's line is also 139,
  // as ".lst" is as long as ".asm", and fits in 149.
  SetText(window->DevTools().ProgramName, std::string(75, 'p') + ".asm");
  struct Case {
    uint16_t command;
    const char* caption;
    const char* limit;  // "" when it starts
  };
  for (const Case& c : {Case{kCmAssemble, "Assemble program", "119"}, Case{kCmEditProgram, "Edit program", "119"},
                        Case{kCmShowListing, "Show ASM Listing", ""}}) {
    desktop.messages.clear();
    // Emptied along with the messages, so that a line started by one case cannot hide or fake the
    // result of the next.
    desktop.started.clear();
    ASSERT_TRUE(window->Dispatch(c.command));
    if (*c.limit == '\0') {
      EXPECT_TRUE(desktop.messages.empty()) << c.caption;
      EXPECT_EQ(LastStarted(), editor + " " + std::string(75, 'p') + ".lst");
      continue;
    }
    EXPECT_TRUE(desktop.started.empty()) << c.caption;
    ASSERT_EQ(desktop.messages.size(), 1u) << c.caption;
    EXPECT_EQ(desktop.messages[0].caption, c.caption);
    EXPECT_NE(desktop.messages[0].text.find(c.limit), std::string::npos) << desktop.messages[0].text;
    EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
  }
}

TEST_F(ToolCommandTest, HelpOpensTheHelpFilesIndex) {
  TMarlixWindow* window = StartWithout("");
  ASSERT_TRUE(window->Dispatch(kCmHelp));
  ASSERT_EQ(desktop.help.size(), 1u);
  EXPECT_EQ(desktop.help[0].owner, HandleOf(window));
  EXPECT_EQ(desktop.help[0].file, "MRLXDEV.HLP");
  EXPECT_EQ(desktop.help[0].command, kHelpIndex);
  EXPECT_EQ(desktop.help[0].data, 0u);
}

TEST_F(ToolCommandTest, AboutIsAModalCaptionlessBoxWithTheBuildLineClosedByOk) {
  TMarlixWindow* window = StartWithout("");
  // The checks on the box run only inside the handler; without this flag the test would pass if no
  // box came up.
  bool seen = false;
  OnModal answer([&](QWidget* modal) {
    auto* about = qobject_cast<TAboutDialog*>(modal);
    ASSERT_NE(about, nullptr);
    seen = true;
    EXPECT_EQ(about->parentWidget(), window);
    EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint) << "no caption";
    // 175 x 144 units at 2 pixels a unit.
    EXPECT_EQ(about->size(), QSize(350, 288));
    // Labels without text are left out; the rest are joined with bars for the failure message.
    QStringList texts;
    for (const QLabel* label : about->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    EXPECT_TRUE(texts.contains("Marlix Development Environment")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Version 1.1")) << texts.join('|').toStdString();
    // The day must have two digits, as in "Jan 05 2024"; the blank that __DATE__ puts before a day
    // below ten would not match.
    const QRegularExpression line(
        "^Compiled:  (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d\\d \\d{4}  at  \\d\\d:\\d\\d:\\d\\d$");
    EXPECT_TRUE(line.match(about->CompiledText->text()).hasMatch()) << about->CompiledText->text().toStdString();
    QPushButton* ok = about->findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    // In the box's units this is 76, 120 with a size of 25 x 15, doubled to pixels.
    EXPECT_EQ(ok->geometry(), QRect(152, 240, 50, 30));
    // Comes last, since the click ends the dialog and lets Dispatch return.
    ok->click();
  });
  ASSERT_TRUE(window->Dispatch(kCmAbout));
  EXPECT_TRUE(seen);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace marlix::test
