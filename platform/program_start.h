#pragma once
// Starting an external program from a command line, without a shell. Toolkit-free.

#include <string>
#include <string_view>
#include <vector>

namespace marlix {

/**
 * Splits a command line into the program and its arguments: blanks (spaces and tabs) separate,
 * double quotes group (they may stand inside a word, `a"b c"d` is one argument `ab cd`; `""`
 * is an empty argument; an unclosed quote runs to the end of the line). Nothing else is
 * special: backslashes, `;`, `$`, `|`, `*` and the like are ordinary characters.
 */
std::vector<std::string> SplitCommandLine(std::string_view line);

/**
 * Starts the program of a command line (split as SplitCommandLine does, the program looked up
 * in PATH unless it holds a slash) directly, without a shell, and returns without waiting for
 * it. The program runs detached: in a session of its own, not a child of this process (so it
 * leaves no zombie and outlives this process), with the default signal handling, standard
 * input and output inherited and no other descriptor of ours.
 * Returns true when the program was started; otherwise false and, when error is given, the
 * reason ("No such file or directory", "Permission denied", ...).
 */
bool StartProgram(const std::string& commandLine, std::string* error);

}  // namespace marlix
