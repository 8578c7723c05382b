#pragma once
// What the oscilloscope and the spectrum analyzer programs have in common: each answers every
// command line from the host with one frame of a fixed length, and a frame never goes out in
// part.

#include <cstddef>
#include <deque>
#include <string>

#include "board_program.h"
#include "instrument_line.h"

namespace marlix::board {

/**
 * A program that answers each command line ("P" and 4 x fieldCount hex digits, read by
 * InstrumentLineReader) with one frame. A frame is made and queued whole once the transmit
 * queue has room for all of it, and until then its line waits. The program works one frame at
 * a time: a line that comes while a frame is still going out, or while another line waits, is
 * ignored. So a host that sends a second line before the first frame has arrived (Start pressed
 * while a recurrent sweep runs) still gets whole frames back to back with gaps between them,
 * and its receiver, which finds frames by their length and their closing "Q", stays in step.
 * A frame longer than the queue can ever hold is never made. The program sends nothing else:
 * the monitor's echo of the start digit is what the host waits for before the first frame.
 *
 * The signals run on the board's clock: a frame's stretch of signal begins at the moment the
 * frame is queued, or where the previous frame's stretch ended if that lies later, so that no
 * stretch of signal goes into two frames.
 */
class FrameProgram : public BoardProgram {
 public:
  /** The signals' stretch begins now. */
  void Start(BoardPort& board) override;
  void Receive(BoardPort& board, unsigned char byte) final;
  void OnTimer(BoardPort& board, int timerId) final;

 protected:
  /** fieldCount: the fields of a command line (1 to InstrumentLineReader::kMaxFields);
      frameBytes: the length of every frame that MakeFrame returns. */
  FrameProgram(size_t fieldCount, size_t frameBytes) : reader_(fieldCount), frameBytes_(frameBytes) {}

  /** The frame that answers a line, made at board.Now(), the moment it is queued; exactly
      frameBytes long. *from is where the frame's stretch of signal begins; MakeFrame moves it
      to where the stretch ends. */
  virtual std::string MakeFrame(BoardPort& board, const InstrumentLineReader::Fields& fields, BoardTime* from) = 0;

 private:
  static constexpr int kRoomTimer = 1;

  void SendWhatFits(BoardPort& board);
  /** True while a frame made earlier has not yet left the transmit queue. */
  bool FrameGoingOut(const BoardPort& board) const;

  InstrumentLineReader reader_;
  size_t frameBytes_;
  std::deque<InstrumentLineReader::Fields> pending_;
  bool roomTimerSet_ = false;
  bool frameSent_ = false;  // a frame has been queued, so a busy queue holds frame bytes
  BoardTime signalTime_{0};  // where the last frame's stretch of signal ended
};

}  // namespace marlix::board
