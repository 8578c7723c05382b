/*
 * Turns 16-bit fields into fixed-width hex text and hands it to the line whole.
 */
#include "command_line.h"

#include <cstdio>


namespace marlix {

std::string CommandLineText(std::span<const uint16_t> fields) {
  std::string line = "P";
  line.reserve(1 + 4 * fields.size());
  for (const uint16_t field : fields) {
    // Four digits and the NUL: 65535 gives FFFF, 10 gives 000A.
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(field));
    line += digits;
  }
  return line;
}

void SendCommandLine(TBoardLine& line, std::span<const uint16_t> fields) { line.Write(CommandLineText(fields)); }

}  // namespace marlix
