#include "x_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace marlix::bench {

// -displayfd 1: the server chooses the first free display number and writes it to its
// standard output, which ChildProcess reads; its messages come on the same pipe.
XServer::XServer(const std::string& program)
    : server_({program, "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"}) {
  const auto deadline = SteadyClock::now() + std::chrono::seconds(15);
  std::string line;
  while (server_.Running() && SteadyClock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (!server_.Line(line, left)) break;
    if (!line.empty() && std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); })) {
      display_ = ":" + line;
      return;
    }
  }
}

}  // namespace marlix::bench
