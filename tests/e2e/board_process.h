#pragma once
// The marlix-board executable as a child process of a test.

#include <sys/types.h>

#include <string>
#include <vector>

#include "non_copyable.h"

namespace marlix::test {

/** Runs marlix-board with the arguments and reads the slave path it prints. Kills and reaps
    the process on destruction if it is still running. */
class BoardProcess : NonCopyable {
 public:
  explicit BoardProcess(const std::vector<std::string>& args = {});
  ~BoardProcess();

  /** The first line the board printed (its pty), or empty when it printed none in time. */
  const std::string& SlavePath() const { return slavePath_; }
  /** Sends the signal and waits for the process to end; returns its wait status, or -1 when it
      did not end within a generous deadline (it is killed then). */
  int Stop(int signal);

 private:
  pid_t pid_ = -1;
  std::string slavePath_;
};

struct BoardRun {
  int status = -1;   // wait status, -1 when it did not end in time
  std::string out;   // everything it wrote to standard output
};

/** Runs marlix-board with the arguments to its end (for options that make it exit). */
BoardRun RunBoardToEnd(const std::vector<std::string>& args);

}  // namespace marlix::test
