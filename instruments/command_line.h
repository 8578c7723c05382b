#pragma once
// The instruments' command lines: "P" and a fixed number of 16-bit fields, each written as
// four upper-case hexadecimal digits, with no separator and no line end.

#include <cstdint>
#include <span>
#include <string>

#include "board_line.h"

namespace marlix {

/** "P" followed by four upper-case hexadecimal digits per field; a field is a 16-bit value, so
    a negative number converted to it is written as its two's complement (-1000 as FC18). */
std::string CommandLineText(std::span<const uint16_t> fields);

/** Sends the command line of the fields with one write of 1 + 4 x fields bytes on the line;
    what the write returns is not looked at (with no port open the command line is lost). */
void SendCommandLine(TBoardLine& line, std::span<const uint16_t> fields);

}  // namespace marlix
