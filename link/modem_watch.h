#pragma once
// The modem lines of a board line as the status line shows them, asked of the device at a
// bounded rate on the line's tick clock.

#include <cstdint>
#include <string>

#include "board_line.h"

namespace marlix {

/** What the status line shows of the modem lines: their kModem bits, or -1 with the reason in
    words while there are none to show. */
struct TModemView {
  int Lines = -1;
  std::string Missing = "not connected";
  bool operator==(const TModemView&) const = default;
};

/**
 * Watches the modem lines of a line (which must outlive it). Poll, called by the owner's timer,
 * asks the device at most once every kPollTicks ticks of the line's clock (about 9 times a
 * second), and only while Wanted: a device with modem lines is open. Refresh takes the line
 * anew at once, after it was opened, lost or disconnected, or an output was changed.
 */
class TModemWatch {
 public:
  static constexpr uint32_t kPollTicks = 2;

  explicit TModemWatch(TBoardLine& line) : line_(line) {}

  /** True while the line has a device open whose modem lines can be asked: the owner's timer
      needs to run only then. */
  bool Wanted() const { return line_.IsOpen() && line_.ModemMissing().empty(); }
  /** Asks the line now, whatever the time; true when the view changed. */
  bool Refresh();
  /** Asks the line when kPollTicks ticks have passed since the last ask and it is Wanted;
      true when the view changed. */
  bool Poll();
  const TModemView& View() const { return view_; }
  /** How often the device has been asked for its lines. */
  uint64_t Asks() const { return asks_; }

 private:
  TBoardLine& line_;
  TModemView view_;
  uint32_t lastAsk_ = 0;
  bool asked_ = false;
  uint64_t asks_ = 0;
};

}  // namespace marlix
