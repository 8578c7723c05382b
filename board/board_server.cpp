#include "board_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "board_monitor.h"
#include "board_time.h"

namespace marlix::board {
namespace {

using SteadyClock = std::chrono::steady_clock;

// While output flows the thread wakes at most once a millisecond and sends whatever has become
// due; at 9600 baud and below that is every character on its own.
constexpr BoardTime kMinWakeSpacing = std::chrono::milliseconds(1);
// How long the thread stops watching a pty that reports hang-up or an error, so that a broken
// pty cannot make poll() return at once forever.
constexpr BoardTime kBrokenPtyPause = std::chrono::milliseconds(100);

std::string ErrnoText(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

bool SetFlag(int fd, int getCommand, int setCommand, int flag) {
  const int flags = fcntl(fd, getCommand);
  return flags >= 0 && fcntl(fd, setCommand, flags | flag) == 0;
}

/** Raw mode on the slave: no echo (which would send the board's output back to it), no line
    editing, no signals, no translation of CR or LF, no flow control, 8 data bits. */
bool MakeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

timespec ToTimespec(BoardTime duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds.count());
  ts.tv_nsec = static_cast<long>((duration - seconds).count());
  return ts;
}

}  // namespace

TBoardServer::TBoardServer(const LineSettings& settings) {
  if (settings.Valid()) settings_ = settings;
}

TBoardServer::~TBoardServer() { Stop(); }

bool TBoardServer::OpenPty(std::string* error) {
  auto fail = [&](std::string_view what) {
    if (error) *error = ErrnoText(what);
    master_.Reset();
    slave_.Reset();
    wakeRead_.Reset();
    wakeWrite_.Reset();
    slavePath_.clear();
    return false;
  };
  master_.Reset(posix_openpt(O_RDWR | O_NOCTTY));
  if (master_.Get() < 0) return fail("posix_openpt");
  if (!SetFlag(master_.Get(), F_GETFD, F_SETFD, FD_CLOEXEC) ||
      !SetFlag(master_.Get(), F_GETFL, F_SETFL, O_NONBLOCK))
    return fail("fcntl on the pty master");
  if (grantpt(master_.Get()) != 0) return fail("grantpt");
  if (unlockpt(master_.Get()) != 0) return fail("unlockpt");
  std::array<char, 128> name{};
  if (ptsname_r(master_.Get(), name.data(), name.size()) != 0) return fail("ptsname_r");
  slavePath_ = name.data();
  slave_.Reset(open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave_.Get() < 0) return fail("open " + slavePath_);
  if (!MakeRaw(slave_.Get())) return fail("raw mode on " + slavePath_);
  std::array<int, 2> pipeFds{};
  if (pipe(pipeFds.data()) != 0) return fail("pipe");
  wakeRead_.Reset(pipeFds[0]);
  wakeWrite_.Reset(pipeFds[1]);
  for (const int fd : pipeFds) {
    if (!SetFlag(fd, F_GETFD, F_SETFD, FD_CLOEXEC) || !SetFlag(fd, F_GETFL, F_SETFL, O_NONBLOCK))
      return fail("fcntl on the wake-up pipe");
  }
  return true;
}

bool TBoardServer::Start(std::string* error) {
  if (Running()) return true;
  if (master_.Get() < 0 && !OpenPty(error)) return false;
  LineSettings settings;
  {
    std::lock_guard lock(mutex_);
    settings = settings_;
    newSettings_.reset();
  }
  stop_ = false;
  thread_ = std::thread([this, settings] { Loop(settings); });
  return true;
}

void TBoardServer::Stop() {
  if (!Running()) return;
  stop_ = true;
  Wake();
  thread_.join();
}

void TBoardServer::Wake() {
  if (wakeWrite_.Get() < 0) return;
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost when this write fails.
  [[maybe_unused]] const ssize_t n = write(wakeWrite_.Get(), &byte, 1);
}

bool TBoardServer::SetLineSettings(const LineSettings& settings) {
  if (!settings.Valid()) return false;
  {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    newSettings_ = settings;
  }
  Wake();
  return true;
}

LineSettings TBoardServer::CurrentLineSettings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void TBoardServer::Loop(LineSettings settings) {
  const SteadyClock::time_point epoch = SteadyClock::now();
  const auto boardNow = [epoch] {
    return std::chrono::duration_cast<BoardTime>(SteadyClock::now() - epoch);
  };
  TBoardMonitor monitor(settings);
  const uint64_t droppedBefore = dropped_.load();
  uint64_t ptyDropped = 0;
  std::optional<BoardTime> ptyBrokenUntil;
  std::array<char, 4096> buffer{};
  // Input read from the pty that the board has not taken yet (TakesInput): at most one read.
  std::string input;
  size_t inputTaken = 0;

  while (!stop_) {
    {
      std::lock_guard lock(mutex_);
      if (newSettings_) monitor.SetLineSettings(*std::exchange(newSettings_, std::nullopt), boardNow());
    }
    const BoardTime ranAt = boardNow();
    monitor.AdvanceTo(ranAt);
    // The board takes input no faster than its answers leave: a byte waits here, and more wait
    // in the pty, until the transmit queue has room for what it may answer.
    while (inputTaken < input.size() && monitor.TakesInput()) {
      monitor.Receive(std::string_view(input).substr(inputTaken, 1), ranAt);
      ++inputTaken;
    }
    if (inputTaken == input.size()) {
      input.clear();
      inputTaken = 0;
    }

    const std::string wire = monitor.TakeWire();
    for (size_t sent = 0; sent < wire.size();) {
      const ssize_t n = write(master_.Get(), wire.data() + sent, wire.size() - sent);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // The slave's input queue is full (nobody reads it) or the pty failed: the bytes are
        // lost, as a UART's are when the other end does not take them.
        ptyDropped += wire.size() - sent;
        break;
      }
    }
    dropped_ = droppedBefore + monitor.DroppedBytes() + ptyDropped;

    if (ptyBrokenUntil && *ptyBrokenUntil <= ranAt) ptyBrokenUntil.reset();
    std::optional<BoardTime> wakeAt = monitor.NextEventTime();
    if (wakeAt) wakeAt = std::max(*wakeAt, ranAt + kMinWakeSpacing);
    if (ptyBrokenUntil && (!wakeAt || *ptyBrokenUntil < *wakeAt)) wakeAt = ptyBrokenUntil;

    std::array<pollfd, 2> fds{};
    fds[0] = {wakeRead_.Get(), POLLIN, 0};
    // Input that waits for room is not added to; the pty holds what comes meanwhile.
    fds[1] = {ptyBrokenUntil || !input.empty() ? -1 : master_.Get(), POLLIN, 0};
    timespec timeout{};
    if (wakeAt) timeout = ToTimespec(std::max(*wakeAt - boardNow(), BoardTime::zero()));
    sleepsUntilInput_ = !wakeAt;
    const int ready = ppoll(fds.data(), fds.size(), wakeAt ? &timeout : nullptr, nullptr);
    sleepsUntilInput_ = false;
    ++wakeups_;
    if (ready < 0) continue;  // EINTR: look again

    if (fds[0].revents & POLLIN) {
      while (read(wakeRead_.Get(), buffer.data(), buffer.size()) > 0) {
      }
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t n = read(master_.Get(), buffer.data(), buffer.size());
      if (n > 0) {
        input.assign(buffer.data(), static_cast<size_t>(n));
        inputTaken = 0;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        ptyBrokenUntil = boardNow() + kBrokenPtyPause;
      }
    } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      ptyBrokenUntil = boardNow() + kBrokenPtyPause;
    }
  }
}

}  // namespace marlix::board
