#pragma once
// The program's process-wide state, saved when a test begins and put back when it ends, so that
// no test hands its port id, buffers, names, clock or desktop on to the next one.

#include "board_link.h"
#include "desktop_services.h"
#include "download.h"
#include "non_copyable.h"
#include "tick_clock.h"

namespace marlix::test {

/**
 * Copies, when made, every process-wide value that tests change: CommId, RxBuffer, RecordLine,
 * and the tick clock and desktop services in force; puts
 * them all back when destroyed. A fixture holds one as its first member, so that it restores
 * them after the fixture's TearDown and after every other member (a recording desktop, a
 * virtual clock scope, a scripted port) has gone.
 */
class SavedGlobals : NonCopyable {
 public:
  SavedGlobals();
  ~SavedGlobals();

 private:
  decltype(CommId) commId_;
  decltype(RxBuffer) rxBuffer_;
  decltype(RecordLine) recordLine_;
  TickClock* clock_;
  DesktopServices* desktop_;
};

}  // namespace marlix::test
