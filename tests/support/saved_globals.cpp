#include "saved_globals.h"

namespace marlix::test {

// The desktop is saved as the one in force; with none installed that is the program's own, and
// installing it again leaves every call answered as before.
SavedGlobals::SavedGlobals() : desktop_(&Desktop()) {}

SavedGlobals::~SavedGlobals() { InstallDesktop(desktop_); }

}  // namespace marlix::test
