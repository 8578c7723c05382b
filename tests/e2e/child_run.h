#pragma once
// Runs a program of ours to its end as a child process of a test, with what it printed.

#include <string>
#include <vector>

namespace marlix::test {

struct ChildRun {
  int status = -1;  // wait status; -1 when it could not be started or did not end in time
  std::string out;  // everything it wrote to standard output
  std::string err;  // everything it wrote to standard error
};

/** Runs the program with the arguments, standard input closed, and waits for it to end.
    A child still running after a generous deadline is killed and reported with status -1,
    so that a broken build fails the test instead of hanging it. */
ChildRun RunChild(const std::string& program, const std::vector<std::string>& args);

/** The exit code of a child that exited, or -1 for one that was killed or never ran. */
int ExitCode(const ChildRun& run);

}  // namespace marlix::test
