// Changing how the board holds the line off while the line is in use.

#include "board_line.h"

namespace marlix {

int TBoardLine::SetFlowControl(TFlowControl flow, std::string* detail) {
  if (detail) detail->clear();
  if (CommId >= 0) {
    TCommSettings settings;
    if (devices_.GetCommState(CommId, settings) != 0) return kCommBadId;
    settings.Flow = flow;
    // Only the termios flags change: the queues, in both directions, are left as they are.
    if (const int result = devices_.SetCommState(settings, detail); result < 0) return result;
    devices_.GetCommState(CommId, settings);
    status_.Settings = settings;
    request_.Settings.Flow = flow;
    SayWithNotices(request_, "Connected: " + status_.Port + " " + CommSettingsText(settings));
    return 0;
  }
  // Taken by the next open: a waited-for port opens with the request, a lost one with the
  // settings it had.
  request_.Settings.Flow = flow;
  status_.Settings.Flow = flow;
  return 0;
}

int TBoardLine::OutputPending() const { return CommId >= 0 ? devices_.CommOutputPending(CommId) : -1; }

}  // namespace marlix
