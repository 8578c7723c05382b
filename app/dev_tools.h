#pragma once
// The current assembly program and what the commands derive from its name. Toolkit-free.

#include <array>
#include <string>

namespace marlix {

/** The full path of the current assembly program (at most 79 characters), empty at start. */
extern std::array<char, 80> ProgramName;

/** The object file beside a program: its last three characters replaced by "obj" (a name of
    fewer than three characters gets "obj" appended). No check that they were "asm". */
std::string ObjectFileName(const std::string& programName);

}  // namespace marlix
