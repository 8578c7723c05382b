#include "modem_watch.h"

#include <utility>

namespace marlix {

bool TModemWatch::Refresh() {
  TModemView next;
  next.Missing = line_.ModemMissing();
  if (next.Missing.empty()) {
    lastAsk_ = line_.Clock().Now();
    asked_ = true;
    ++asks_;
    next.Lines = line_.ModemLines();
    // A device that has its lines and fails to tell them is on its way out (an adapter pulled).
    if (next.Lines < 0) next.Missing = "the modem lines cannot be read";
  }
  if (next == view_) return false;
  view_ = std::move(next);
  return true;
}

bool TModemWatch::Poll() {
  if (!Wanted()) {
    // Nothing is asked of a device without lines; what the view says is brought up to date.
    if (view_.Lines < 0 && view_.Missing == line_.ModemMissing()) return false;
    return Refresh();
  }
  if (asked_ && static_cast<int32_t>(line_.Clock().Now() - lastAsk_) < static_cast<int32_t>(kPollTicks)) return false;
  return Refresh();
}

}  // namespace marlix
