// The Instruments commands of the main window.

#include "marlix_window.h"

namespace marlix {

// The instruments are carried out by their own work; until then the commands do nothing.
void TMarlixWindow::CMFuncGen() {}
void TMarlixWindow::CMSpectrum() {}
void TMarlixWindow::CMScope() {}

}  // namespace marlix
