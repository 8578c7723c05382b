// marlix-board: the emulated Marlix board on a pseudo-terminal, for Marlix Studio or any
// terminal program. Prints the slave's path on standard output and serves it until SIGINT or
// SIGTERM.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "board_server.h"
#include "marlix_version.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: marlix-board [--baud N] [--link PATH]\n"
    "Serves an emulated Marlix board on a pseudo-terminal and prints the terminal's path.\n"
    "\n"
    "  --baud N     the rate the board paces its output at, in bits per second (default 9600;\n"
    "               8 data bits, no parity, 1 stop bit). The board keeps this pace whatever\n"
    "               rate the terminal program sets.\n"
    "  --link PATH  also make PATH a symbolic link to the terminal (removed at exit)\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Stops on SIGINT or SIGTERM.\n"
    "\n"
    "Exit status:\n"
    "  0  stopped by SIGINT or SIGTERM, or --help or --version shown\n"
    "  1  the pseudo-terminal or the link could not be made\n"
    "  2  bad usage\n";

struct Options {
  uint32_t baudRate = 9600;
  std::string linkPath;
};

/** Parses the command line; returns -1 to go on, else the exit code. */
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("marlix-board (%s) %s\n", marlix::kProductName, marlix::kMarlixVersion);
      return 0;
    }
    if ((arg == "--baud" || arg == "--link") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (arg == "--link") {
        options.linkPath = value;
        continue;
      }
      uint32_t baud = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), baud);
      if (ec != std::errc() || end != value.data() + value.size() || baud == 0) {
        std::fprintf(stderr, "marlix-board: not a baud rate: %s\n", argv[i]);
        return 2;
      }
      options.baudRate = baud;
      continue;
    }
    std::fprintf(stderr, "marlix-board: unknown or incomplete option: %s\n%s", argv[i], kUsage.data());
    return 2;
  }
  return -1;
}

/** A symbolic link to the slave, removed on destruction if it still points there. */
class SlaveLink {
 public:
  SlaveLink(std::string path, const std::string& target) : path_(std::move(path)), target_(target) {}
  SlaveLink(const SlaveLink&) = delete;
  SlaveLink& operator=(const SlaveLink&) = delete;
  ~SlaveLink() {
    if (made_ && PointsToTarget()) unlink(path_.c_str());
  }

  /** Makes the link; an old symbolic link at the path (left by a board that was killed) is
      replaced, anything else there is left alone and the call fails. */
  bool Make(std::string* error) {
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        *error = path_ + " exists and is not a symbolic link";
        return false;
      }
      unlink(path_.c_str());
    }
    if (symlink(target_.c_str(), path_.c_str()) != 0) {
      *error = path_ + ": " + std::strerror(errno);
      return false;
    }
    made_ = true;
    return true;
  }

 private:
  bool PointsToTarget() const {
    std::array<char, 256> buffer{};
    const ssize_t n = readlink(path_.c_str(), buffer.data(), buffer.size() - 1);
    return n > 0 && std::string_view(buffer.data(), static_cast<size_t>(n)) == target_;
  }

  std::string path_;
  std::string target_;
  bool made_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int code = ParseOptions(argc, argv, options); code >= 0) return code;

  // The signals are taken by sigwait() below; blocked before the emulator thread starts, so
  // that thread inherits the mask and never sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  marlix::board::TBoardServer server({options.baudRate, 8, 0, 0});
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "marlix-board: cannot make a pseudo-terminal: %s\n", error.c_str());
    return 1;
  }
  SlaveLink link(options.linkPath, server.SlavePath());
  if (!options.linkPath.empty() && !link.Make(&error)) {
    std::fprintf(stderr, "marlix-board: cannot make the link: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", server.SlavePath().c_str());
  std::fflush(stdout);

  int signalNumber = 0;
  while (sigwait(&stopSignals, &signalNumber) != 0) {
  }
  server.Stop();
  return 0;
}
