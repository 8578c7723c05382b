#pragma once
// The development-tool, Filters, Examples, Help and About commands of the main window.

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

 private:
  QWidget& window_;
  const TIniTable& iniTable_;
  TDevTools& devTools_;
  TFileChooser& chooser_;
};

}  // namespace marlix
