#pragma once
// The board's resident programs by their number, as "P" and a digit start them:
// '1' oscilloscope, '2' spectrum analyzer, '3' function generator, '8' memory test.

#include <memory>
#include <string_view>

#include "board_program.h"

namespace marlix::board {

/** The memory test's report, sent on a line of its own after the start digit. */
constexpr std::string_view kMemoryTestReport =
    "Memory test: program memory 64K words OK, data memory 32K words OK\r\n";

/** A fresh instance of the program with this number, or nullptr when the board has none. */
std::unique_ptr<BoardProgram> MakeResidentProgram(char digit);

}  // namespace marlix::board
