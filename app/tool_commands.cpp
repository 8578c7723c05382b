// The development-tool, Filters, Examples, Help and About commands of the main window.

#include "marlix_window.h"

namespace marlix {

// Carried out by the development-tool work; until then the commands do nothing.
void TMarlixWindow::CMFilters() {}
void TMarlixWindow::CMSetProgramName() {}
void TMarlixWindow::CMAsmParams() {}
void TMarlixWindow::CMAssemble() {}
void TMarlixWindow::CMEditProgram() {}
void TMarlixWindow::CMShowListing() {}
void TMarlixWindow::CMLink() {}
void TMarlixWindow::CMExamples() {}
void TMarlixWindow::CMSimulator() {}
void TMarlixWindow::CMHelp() {}
void TMarlixWindow::CMAbout() {}

}  // namespace marlix
