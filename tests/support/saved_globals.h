#pragma once
// The program's process-wide state, saved when a test begins and put back when it ends, so that
// no test hands its clock or desktop on to the next one.

#include "desktop_services.h"
#include "non_copyable.h"
#include "tick_clock.h"

namespace marlix::test {

/**
 * Copies, when made, every process-wide value that tests change, the tick clock and the
 * desktop services in force, and puts them back when destroyed. A fixture holds one as its first member, so that it restores
 * them after the fixture's TearDown and after every other member (a recording desktop, a
 * virtual clock scope, a scripted port) has gone.
 */
class SavedGlobals : NonCopyable {
 public:
  SavedGlobals();
  ~SavedGlobals();

 private:
  TickClock* clock_;
  DesktopServices* desktop_;
};

}  // namespace marlix::test
