#include "tool_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <optional>
#include <string>

#include "about_dialog.h"
#include "dev_tools.h"
#include "example_session.h"
#include "file_chooser.h"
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

void TToolCommands::CMFilters() { TellNotImplemented(&window_); }

void TToolCommands::CMExamples() { TellNotImplemented(&window_); }

void TToolCommands::CMSetProgramName() {
  SetText(devTools_.ProgramName, "*.asm");
  // The dialog's result is not looked at: after Cancel the name is the pattern "*.asm".
  RunFileOpenDialog(&window_, chooser_, devTools_.ProgramName);
}

void TToolCommands::CMAsmParams() {
  QInputDialog dialog(&window_);
  dialog.setObjectName(QStringLiteral("AsmParamsDialog"));
  dialog.setWindowTitle(QStringLiteral("Select Assembler Parameters"));
  dialog.setLabelText(QString());
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(TextOf(devTools_.AsmParamsOffer()));
  if (auto* edit = dialog.findChild<QLineEdit*>()) {
    edit->setMaxLength(kAsmParamsEntryBytes - 1);
    // Wide enough for the title and for a long entry to be seen whole.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48);
  }
  if (dialog.exec() != QDialog::Accepted) return;

  const std::string entry = dialog.textValue().toStdString();
  if (!devTools_.TakeAsmParams(entry)) {
    Desktop().MessageBox(HandleOf(&window_),
                         "The assembler parameters can be at most " + std::to_string(devTools_.AsmParams.size() - 1) +
                             " characters long; the entry of " + std::to_string(entry.size()) +
                             " characters was not taken.",
                         "Asm Parameters", kMbIconExclamation);
  }
}

void TToolCommands::CMAssemble() {
  if (const auto assembler = ConfiguredTool(iniTable_, "Assembler", "assembler"))
    StartTool(&window_, AssembleLine(*assembler, devTools_.AsmParams.data(), devTools_.ProgramName.data()),
              "Assemble program");
}

void TToolCommands::CMEditProgram() {
  if (const auto editor = ConfiguredTool(iniTable_, "Editor", "editor"))
    StartTool(&window_, EditProgramLine(*editor, devTools_.ProgramName.data()), "Edit program");
}

void TToolCommands::CMShowListing() {
  if (const auto editor = ConfiguredTool(iniTable_, "Editor", "editor"))
    StartTool(&window_, ListingLine(*editor, devTools_.ProgramName.data()), "Show ASM Listing");
}

void TToolCommands::CMLink() {
  if (const auto linker = ConfiguredTool(iniTable_, "Linker", "linker")) Desktop().WinExec(*linker, nullptr);
}

void TToolCommands::CMSimulator() {
  if (const auto simulator = ConfiguredTool(iniTable_, "Simulator", "simulator"))
    Desktop().WinExec(*simulator, nullptr);
}

void TToolCommands::CMHelp() { Desktop().WinHelp(HandleOf(&window_), "MRLXDEV.HLP", kHelpIndex, 0); }

void TToolCommands::CMOpenExampleSession() {
  TFileQuestion question;
  question.Title = QStringLiteral("Open Example Session: choose a folder to copy it into");
  question.Start = QDir::homePath();
  question.Name = QStringLiteral("ExampleSessionDialog");
  const std::optional<TChosenFile> chosen = chooser_.ChooseFolder(&window_, question);
  if (!chosen) return;
  const TExampleCopy copy = CopyExampleSession(chosen->Path);
  if (copy.Folder.isEmpty()) {
    Desktop().MessageBox(HandleOf(&window_), "The example session cannot be copied:\n" + copy.Error.toStdString() + ".",
                         "Open Example Session", kMbIconExclamation);
    return;
  }
  // A new program of its own, in the folder: it finds the example's MRLXDEV.INI there, and
  // this window keeps its line and configuration.
  QProcess process;
  process.setProgram(sessionProgram_.isEmpty() ? QCoreApplication::applicationFilePath() : sessionProgram_);
  process.setWorkingDirectory(copy.Folder);
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    Desktop().MessageBox(HandleOf(&window_),
                         "The example session is in " + copy.Folder.toStdString() + ", but " +
                             process.program().toStdString() + " cannot be started there: " +
                             process.errorString().toStdString() + ".",
                         "Open Example Session", kMbIconExclamation);
    return;
  }
  sessionPid_ = pid;
  const std::string where = copy.Folder.toStdString();
  Desktop().ShowStatus(copy.InSubFolder ? chosen->Path.toStdString() +
                                              " holds files of the example's names: the example session went to " +
                                              where + " and starts there"
                                        : "The example session is in " + where + " and starts there",
                       8000);
}

void TToolCommands::CMAbout() {
  TAboutDialog dialog(&window_, "DIALOG_ABOUT");
  dialog.exec();
}

}  // namespace marlix
