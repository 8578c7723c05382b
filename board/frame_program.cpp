#include "frame_program.h"

namespace marlix::board {

void FrameProgram::Receive(BoardPort& board, unsigned char byte) {
  const auto fields = reader_.Take(byte);
  if (!fields) return;
  if (pending_.size() < kMaxPendingLines) pending_.push_back(*fields);
  SendWhatFits(board);
}

void FrameProgram::OnTimer(BoardPort& board, int timerId) {
  if (timerId != kRoomTimer) return;
  roomTimerSet_ = false;
  SendWhatFits(board);
}

void FrameProgram::SendWhatFits(BoardPort& board) {
  while (!pending_.empty()) {
    const std::optional<BoardTime> roomAt = board.WhenRoomFor(frameBytes_);
    if (!roomAt) {
      // The queue can never take a whole frame: nothing of it goes out.
      pending_.clear();
      return;
    }
    if (*roomAt > board.Now()) {
      if (!roomTimerSet_) {
        board.ScheduleAfter(*roomAt - board.Now(), kRoomTimer);
        roomTimerSet_ = true;
      }
      return;
    }
    const InstrumentLineReader::Fields fields = pending_.front();
    pending_.pop_front();
    board.Send(MakeFrame(board, fields));
  }
}

}  // namespace marlix::board
