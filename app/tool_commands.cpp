// The development-tool, Filters, Examples, Help and About commands of the main window.
//
// The tools are whatever programs MRLXDEV.INI names; a command only builds the tool's command
// line and starts it, and never waits for it or looks at its result. A tool that cannot be
// started is told in the status line by the desktop services, and so is one that the
// configuration does not name, which is not started at all.

#include <QInputDialog>
#include <QLineEdit>
#include <optional>
#include <string>

#include "about_dialog.h"
#include "dev_tools.h"
#include "ini_table.h"
#include "marlix_window.h"
#include "qt_desktop.h"

namespace marlix {
namespace {

/** Input is offered in a buffer of this many bytes, so one character less can be typed. */
constexpr int kAsmParamsEntryBytes = 80;

/** Starts a tool's line, or tells the user why it is too long; caption is the command's name. */
void StartTool(QWidget* owner, const TToolLine& tool, const std::string& caption) {
  if (!tool.Fits()) {
    Desktop().MessageBox(HandleOf(owner), tool.Refusal, caption, kMbIconExclamation);
    return;
  }
  Desktop().WinExec(tool.Line, nullptr);
}

/** The program that the configuration names under key; none, after saying so in the status
    line, when it names none. tool is what the program is ("assembler"). */
std::optional<std::string> ConfiguredTool(const TIniTable& table, const char* key, const std::string& tool) {
  const std::string program = table.Lookup(key);
  if (program != kBadValue) return program;
  Desktop().ShowStatus("Could not start the " + tool + ": " + table.NotSetText(key), kStartFailureStatusMs);
  return std::nullopt;
}

void TellNotImplemented(QWidget* owner) {
  Desktop().MessageBox(HandleOf(owner), "Not implemented yet!", "Future Version?", kMbIconExclamation);
}

}  // namespace

void TMarlixWindow::CMFilters() { TellNotImplemented(this); }

void TMarlixWindow::CMExamples() { TellNotImplemented(this); }

void TMarlixWindow::CMSetProgramName() {
  SetText(DevTools.ProgramName, "*.asm");
  // The dialog's result is not looked at: after Cancel the name is the pattern "*.asm".
  RunFileOpenDialog(DevTools.ProgramName);
}

void TMarlixWindow::CMAsmParams() {
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("AsmParamsDialog"));
  dialog.setWindowTitle(QStringLiteral("Select Assembler Parameters"));
  dialog.setLabelText(QString());
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(TextOf(DevTools.AsmParamsOffer()));
  if (auto* edit = dialog.findChild<QLineEdit*>()) {
    edit->setMaxLength(kAsmParamsEntryBytes - 1);
    // Wide enough for the title and for a long entry to be seen whole.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48);
  }
  if (dialog.exec() != QDialog::Accepted) return;

  const std::string entry = dialog.textValue().toStdString();
  if (!DevTools.TakeAsmParams(entry)) {
    Desktop().MessageBox(HandleOf(this),
                         "The assembler parameters can be at most " + std::to_string(DevTools.AsmParams.size() - 1) +
                             " characters long; the entry of " + std::to_string(entry.size()) +
                             " characters was not taken.",
                         "Asm Parameters", kMbIconExclamation);
  }
}

void TMarlixWindow::CMAssemble() {
  if (const auto assembler = ConfiguredTool(*IniTable, "Assembler", "assembler"))
    StartTool(this, AssembleLine(*assembler, DevTools.AsmParams.data(), DevTools.ProgramName.data()),
              "Assemble program");
}

void TMarlixWindow::CMEditProgram() {
  if (const auto editor = ConfiguredTool(*IniTable, "Editor", "editor"))
    StartTool(this, EditProgramLine(*editor, DevTools.ProgramName.data()), "Edit program");
}

void TMarlixWindow::CMShowListing() {
  if (const auto editor = ConfiguredTool(*IniTable, "Editor", "editor"))
    StartTool(this, ListingLine(*editor, DevTools.ProgramName.data()), "Show ASM Listing");
}

// The configured value is the whole command line of the linker and of the simulator.
void TMarlixWindow::CMLink() {
  if (const auto linker = ConfiguredTool(*IniTable, "Linker", "linker")) Desktop().WinExec(*linker, nullptr);
}

void TMarlixWindow::CMSimulator() {
  if (const auto simulator = ConfiguredTool(*IniTable, "Simulator", "simulator")) Desktop().WinExec(*simulator, nullptr);
}

void TMarlixWindow::CMHelp() { Desktop().WinHelp(HandleOf(this), "MRLXDEV.HLP", kHelpIndex, 0); }

void TMarlixWindow::CMAbout() {
  TAboutDialog dialog(this, "DIALOG_ABOUT");
  dialog.exec();
}

}  // namespace marlix
