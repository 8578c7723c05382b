#include "frame_program.h"

#include <algorithm>

#include "uart_transmitter.h"

namespace marlix::board {

void FrameProgram::Start(BoardPort& board) { signalTime_ = board.Now(); }

void FrameProgram::Receive(BoardPort& board, unsigned char byte) {
  const auto fields = reader_.Take(byte);
  if (!fields) return;
  if (!pending_.empty() || FrameGoingOut(board)) return;
  pending_.push_back(*fields);
  SendWhatFits(board);
}

bool FrameProgram::FrameGoingOut(const BoardPort& board) const {
  if (!frameSent_) return false;
  // The queue is empty exactly when it has room for all it can hold.
  const std::optional<BoardTime> emptyAt = board.WhenRoomFor(UartTransmitter::kCapacity);
  return !emptyAt || *emptyAt > board.Now();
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
    signalTime_ = std::max(signalTime_, board.Now());
    board.Send(MakeFrame(board, fields, &signalTime_));
    frameSent_ = true;
  }
}

}  // namespace marlix::board
