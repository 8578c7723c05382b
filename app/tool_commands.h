#pragma once
// The development-tool, Filters, Examples, Help and About commands of the main window.

#include <QString>
#include <QtGlobal>

class QWidget;

namespace marlix {

struct TDevTools;
class TFileChooser;
class TIniTable;

/**
 * The tools are whatever programs the configuration names; a command only builds the tool's
 * command line and starts it, and never waits for it or looks at its result. A tool that cannot
 * be started is told in the status line by the desktop services, and so is one that the
 * configuration does not name, which is not started at all. The commands work on the program
 * and the assembler parameters of devTools. Message boxes and dialogs are owned by the window;
 * the configuration table and devTools must outlive the commands.
 */
class TToolCommands {
 public:
  /** chooser is where Set program Name asks for the program's file. */
  TToolCommands(QWidget& window, const TIniTable& iniTable, TDevTools& devTools, TFileChooser& chooser)
      : window_(window), iniTable_(iniTable), devTools_(devTools), chooser_(chooser) {}

  void CMFilters();
  void CMExamples();
  /** Set program Name: a file to open on "*.asm"; after Cancel the name is the pattern. */
  void CMSetProgramName();
  void CMAsmParams();
  void CMAssemble();
  void CMEditProgram();
  void CMShowListing();
  /** The configured value is the whole command line of the linker and of the simulator. */
  void CMLink();
  void CMSimulator();
  void CMHelp();
  void CMAbout();
  /** Help > Open Example Session...: asks for a folder, copies the example session into it
      (CopyExampleSession: into a fresh sub-folder when one of its names is taken) and starts a
      new marlix there, which reads the example's MRLXDEV.INI; this window stays as it is. What
      happened is told in the status line, what failed in a message box. */
  void CMOpenExampleSession();
  /** The program that Open Example Session starts: this program, unless a test names another. */
  void SetSessionProgram(const QString& program) { sessionProgram_ = program; }
  /** The process id of the program that Open Example Session started last, or 0. */
  qint64 SessionPid() const { return sessionPid_; }

 private:
  QWidget& window_;
  const TIniTable& iniTable_;
  TDevTools& devTools_;
  TFileChooser& chooser_;
  QString sessionProgram_;  // empty for this program
  qint64 sessionPid_ = 0;
};

}  // namespace marlix
