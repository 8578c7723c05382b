#pragma once
// The program's one process-wide service, saved when a test begins and put back when it ends,
// so that no test hands its desktop on to the next one.

#include "desktop_services.h"
#include "non_copyable.h"

namespace marlix::test {

/**
 * Copies, when made, the desktop services in force, the one process-wide value that tests
 * change, and puts them back when destroyed. A fixture holds one as its first member, so that
 * it restores them after the fixture's TearDown and after every other member (a recording
 * desktop, a scripted port) has gone.
 */
class SavedGlobals : NonCopyable {
 public:
  SavedGlobals();
  ~SavedGlobals();

 private:
  DesktopServices* desktop_;
};

}  // namespace marlix::test
