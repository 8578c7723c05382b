#pragma once
// The fixture of the instrument programs' end-to-end tests: the real marlix-board process on a
// pty, the program's board link open on it, one of the board's programs started.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board_link.h"
#include "board_process.h"
#include "comm.h"
#include "ini_table.h"
#include "instrument_read.h"
#include "recording_desktop.h"

namespace marlix::test {

class InstrumentE2e : public ::testing::Test {
 protected:
  /** Starts the board at 115200 baud and opens the link at 9600 (a pty carries either), then
      starts the board's program of the digit. Call it under ASSERT_NO_FATAL_FAILURE. */
  void StartBoardAndProgram(char digit) {
    board_ = std::make_unique<BoardProcess>(std::vector<std::string>{"--baud", "115200"});
    ASSERT_FALSE(board_->SlavePath().empty());
    line.OpenBoardPort(TIniTable::FromText("[Port]\nCommPort=" + board_->SlavePath() +
                                      "\nBaudRate=9600\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n"),
                  nullptr);
    ASSERT_TRUE(line.IsOpen());
    StartProgram(digit);
  }
  /** The handshake that starts the board's program of the digit, with nothing to tell the user. */
  void StartProgram(char digit) {
    ASSERT_EQ(line.SelectBoardProgram(nullptr, digit), 0);
    ASSERT_TRUE(desktop.messages.empty()) << desktop.messages[0].text;
  }
  /** "R" ends the program: the board echoes it and shows its prompt. */
  void EndProgram() {
    line.Write("R");
    EXPECT_EQ(ReadThrough(line, "Marlix> "), "R\r\nMarlix> ");
  }

  RecordingDesktop desktop;
  std::unique_ptr<BoardProcess> board_;
  RealTickClock clock;
  TBoardLine line{clock};  // after the board, so that our end of the line goes first
};

}  // namespace marlix::test
