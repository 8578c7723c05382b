#pragma once
// The session log fed by the line itself: whoever reads the line (the console, an instrument,
// a handshake, a download), what came is logged in the order it came. Toolkit-free.

#include "board_line.h"
#include "session_log.h"

namespace marlix {

/**
 * Hands every read of the line to the log while it lives, as the line's read tap: the raw form
 * gets the bytes of every read as they came (NUL bytes included), the text form a line for
 * each stretch that a reader other than the console read ("oscilloscope frame, 2049 bytes").
 * The console's own reads go to the text form through ReadLineIntoConsole, as the console
 * shows them. The line and the log must outlive it; it lets go of the line's tap at its end.
 */
class TLineLog {
 public:
  TLineLog(TBoardLine& line, TSessionLog& log);
  ~TLineLog();
  TLineLog(const TLineLog&) = delete;
  TLineLog& operator=(const TLineLog&) = delete;

 private:
  TBoardLine& line_;
};

}  // namespace marlix
