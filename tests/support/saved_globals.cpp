#include "saved_globals.h"

namespace marlix::test {

// The clock and the desktop are saved as the ones in force; with none installed those are the
// program's own, and installing them again leaves every call answered as before.
SavedGlobals::SavedGlobals()
    : clock_(&Ticks()), desktop_(&Desktop()) {}

SavedGlobals::~SavedGlobals() {
  InstallTickClock(clock_);
  InstallDesktop(desktop_);
}

}  // namespace marlix::test
