#include "program_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace marlix {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::string current;
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;  // "" stands for an empty argument
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) args.push_back(std::move(current));
      current.clear();
      inWord = false;
      continue;
    }
    current += c;
    inWord = true;
  }
  if (inWord) args.push_back(std::move(current));
  return args;
}

namespace {

/** The attributes of the started program, made before the fork: the forked starter may only
    make async-signal-safe calls, and posix_spawnp then needs nothing but these. */
class TSpawnSettings {
 public:
  TSpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    // Our serial line, sockets and the toolkit's descriptors are not the tool's business.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    // A session of its own: a terminal's hang-up or Ctrl-C aimed at us does not reach the tool.
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~TSpawnSettings() {
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  TSpawnSettings(const TSpawnSettings&) = delete;
  TSpawnSettings& operator=(const TSpawnSettings&) = delete;

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

bool Fail(std::string* error, int code) {
  if (error) *error = std::generic_category().message(code);
  return false;
}

}  // namespace

bool StartProgram(const std::string& commandLine, std::string* error) {
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty()) {
    if (error) *error = "the command line names no program";
    return false;
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const TSpawnSettings settings;

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Fail(error, errno);
  // The program is started by a short-lived starter process, so that it becomes the child of
  // the system's reaper rather than ours: it leaves no zombie behind and we never wait for it.
  const pid_t starter = ::fork();
  if (starter < 0) {
    const int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return Fail(error, code);
  }
  if (starter == 0) {
    ::close(report[0]);
    pid_t program = 0;
    const int code = ::posix_spawnp(&program, argv[0], settings.Actions(), settings.Attributes(), argv.data(),
                                    environ);
    const ssize_t written = ::write(report[1], &code, sizeof code);
    ::_exit(written == static_cast<ssize_t>(sizeof code) ? 0 : 1);
  }
  ::close(report[1]);
  int code = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  while (::waitpid(starter, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof code)) return Fail(error, ECHILD);
  if (code != 0) return Fail(error, code);
  return true;
}

}  // namespace marlix
