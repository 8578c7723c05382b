#include "tool_commands.h"

#include <QInputDialog>
#include <QLineEdit>
#include <string>

#include "about_dialog.h"
#include "dev_tools.h"
#include "ini_table.h"
#include "file_open.h"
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

void TellNotImplemented(QWidget* owner) {
  Desktop().MessageBox(HandleOf(owner), "Not implemented yet!", "Future Version?", kMbIconExclamation);
}

}  // namespace

void TToolCommands::CMFilters() { TellNotImplemented(&window_); }

void TToolCommands::CMExamples() { TellNotImplemented(&window_); }

void TToolCommands::CMSetProgramName() {
  SetText(ProgramName, "*.asm");
  // The dialog's result is not looked at: after Cancel the name is the pattern "*.asm".
  RunFileOpenDialog(&window_, chooser_, ProgramName);
}

void TToolCommands::CMAsmParams() {
  QInputDialog dialog(&window_);
  dialog.setObjectName(QStringLiteral("AsmParamsDialog"));
  dialog.setWindowTitle(QStringLiteral("Select Assembler Parameters"));
  dialog.setLabelText(QString());
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(TextOf(AsmParamsOffer()));
  if (auto* edit = dialog.findChild<QLineEdit*>()) {
    edit->setMaxLength(kAsmParamsEntryBytes - 1);
    // Wide enough for the title and for a long entry to be seen whole.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48);
  }
  if (dialog.exec() != QDialog::Accepted) return;

  const std::string entry = dialog.textValue().toStdString();
  if (!TakeAsmParams(entry)) {
    Desktop().MessageBox(HandleOf(&window_),
                         "The assembler parameters can be at most " + std::to_string(AsmParams.size() - 1) +
                             " characters long; the entry of " + std::to_string(entry.size()) +
                             " characters was not taken.",
                         "Asm Parameters", kMbIconExclamation);
  }
}

void TToolCommands::CMAssemble() {
  StartTool(&window_, AssembleLine(iniTable_.Lookup("Assembler"), AsmParams.data(), ProgramName.data()),
            "Assemble program");
}

void TToolCommands::CMEditProgram() {
  StartTool(&window_, EditProgramLine(iniTable_.Lookup("Editor"), ProgramName.data()), "Edit program");
}

void TToolCommands::CMShowListing() {
  StartTool(&window_, ListingLine(iniTable_.Lookup("Editor"), ProgramName.data()), "Show ASM Listing");
}

void TToolCommands::CMLink() { Desktop().WinExec(iniTable_.Lookup("Linker"), nullptr); }

void TToolCommands::CMSimulator() { Desktop().WinExec(iniTable_.Lookup("Simulator"), nullptr); }

void TToolCommands::CMHelp() { Desktop().WinHelp(HandleOf(&window_), "MRLXDEV.HLP", kHelpIndex, 0); }

void TToolCommands::CMAbout() {
  TAboutDialog dialog(&window_, "DIALOG_ABOUT");
  dialog.exec();
}

}  // namespace marlix
