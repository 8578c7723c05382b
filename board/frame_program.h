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
 * queue has room for all of it, and until then its line waits; lines that come while others
 * wait are answered in order, and beyond kMaxPendingLines waiting lines further lines are lost,
 * as a full receive buffer loses them. A frame longer than the queue can ever hold is never
 * made. The program sends nothing else: the monitor's echo of the start digit is what the host
 * waits for before the first frame.
 */
class FrameProgram : public BoardProgram {
 public:
  static constexpr size_t kMaxPendingLines = 16;

  void Receive(BoardPort& board, unsigned char byte) final;
  void OnTimer(BoardPort& board, int timerId) final;

 protected:
  /** fieldCount: the fields of a command line (1 to InstrumentLineReader::kMaxFields);
      frameBytes: the length of every frame that MakeFrame returns. */
  FrameProgram(size_t fieldCount, size_t frameBytes) : reader_(fieldCount), frameBytes_(frameBytes) {}

  /** The frame that answers a line, made at board.Now(), the moment it is queued; exactly
      frameBytes long. */
  virtual std::string MakeFrame(BoardPort& board, const InstrumentLineReader::Fields& fields) = 0;

 private:
  static constexpr int kRoomTimer = 1;

  void SendWhatFits(BoardPort& board);

  InstrumentLineReader reader_;
  size_t frameBytes_;
  std::deque<InstrumentLineReader::Fields> pending_;
  bool roomTimerSet_ = false;
};

}  // namespace marlix::board
