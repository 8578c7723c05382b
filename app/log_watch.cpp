#include "log_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>

namespace marlix {

TLogWatch::TLogWatch(std::function<void()> check, QObject* parent) : QObject(parent), check_(std::move(check)) {
  timer_.setInterval(kCheckPeriodMs);
  connect(&timer_, &QTimer::timeout, this, [this] { check_(); });
}

TLogWatch::~TLogWatch() { Stop(); }

void TLogWatch::Watch(const std::string& path) {
  Stop();
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // An unlink changes the file's link count (IN_ATTRIB); the file itself stays while the log
  // holds it open, so IN_DELETE_SELF would come only after the log has let go.
  if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    timer_.start();
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TLogWatch::Activated);
}

void TLogWatch::Stop() {
  timer_.stop();
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TLogWatch::Activated() {
  std::array<char, 4096> events;
  while (::read(fd_, events.data(), events.size()) > 0) {
  }
  check_();
}

}  // namespace marlix
