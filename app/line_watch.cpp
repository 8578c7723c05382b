#include "line_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <poll.h>

#include "board_link.h"
#include "comm.h"

namespace marlix {
namespace {
bool ModalOpen() { return QApplication::activeModalWidget() != nullptr; }
}  // namespace

TLineWatch::TLineWatch(QObject* parent) : QObject(parent) {
  recheck_.setSingleShot(true);
  connect(&recheck_, &QTimer::timeout, this, &TLineWatch::Recheck);
  pause_.setSingleShot(true);
  pause_.setTimerType(Qt::PreciseTimer);
  connect(&pause_, &QTimer::timeout, this, &TLineWatch::EndPauseWhenDue);
  auto steady = std::make_shared<QElapsedTimer>();
  steady->start();
  clock_ = [steady] { return steady->elapsed(); };
}

TLineWatch::~TLineWatch() = default;

void TLineWatch::Watch(int fd) {
  Stop();
  if (fd < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TLineWatch::Activated);
  Update();
}

void TLineWatch::Stop() {
  recheck_.stop();
  pause_.stop();
  notifier_.reset();
  modalPaused_ = resting_ = hungUp_ = pausing_ = false;
  emptyReads_ = 0;
}

bool TLineWatch::Armed() const { return notifier_ && !blocked_ && !modalPaused_ && !resting_; }

void TLineWatch::Update() {
  if (notifier_) notifier_->setEnabled(!blocked_ && !modalPaused_ && !resting_ && !pausing_);
}

void TLineWatch::SetBlocked(bool blocked) {
  blocked_ = blocked;
  if (!blocked_ && !ModalOpen()) modalPaused_ = false;
  Update();
}

void TLineWatch::Activated() {
  if (blocked_ || ModalOpen()) {
    // Left enabled, the notifier would fire again at once for the bytes that wait. When the
    // main window itself is blocked, its unblocking re-arms; otherwise look again shortly.
    modalPaused_ = true;
    Update();
    if (!blocked_) recheck_.start(kModalCheckMs);
    return;
  }
  emit Readable();
}

void TLineWatch::SetClock(Clock clock) {
  clock_ = std::move(clock);
  pausedAt_ = clock_();
}

void TLineWatch::Took(const TLineRead& read, int pauseMs) {
  // Bytes came, even when all of them were NUL bytes that the device dropped: the line is busy,
  // not idle or hung up.
  if (read.Count > 0 || read.Arrived > 0) {
    emptyReads_ = 0;
    hungUp_ = false;
    // A read that filled the receive buffer leaves more waiting than a pause is for: a line
    // faster than its settings (a board server, a USB adapter, a pseudo-terminal) is read on
    // at once, as it comes.
    // So is the rest of what such a read left: a line that filled a read within the pause is
    // not at its settings' pace.
    const qint64 now = clock_();
    if (std::max(read.Count, read.Arrived) >= kRxReadMax) {
      full_ = true;
      fullAt_ = now;
    }
    const bool fullLately = full_ && now - fullAt_ < pauseMs;
    if (pauseMs > 0 && notifier_ && !fullLately) {
      pausing_ = true;
      pausedAt_ = clock_();
      pauseMs_ = pauseMs;
      Update();
      pause_.start(pauseMs);
    }
    return;
  }
  const bool failed = read.Errors != 0;
  if (!failed && ++emptyReads_ < kEmptyReadsBeforeRest) return;
  if ((read.Errors & kCeHangUp) && !hungUp_) {
    hungUp_ = true;
    emit HungUp();
  }
  emptyReads_ = 0;
  resting_ = true;
  Update();
  recheck_.start(kRestMs);
}

void TLineWatch::EndPauseWhenDue() {
  ++pauseChecks_;
  // The pause is over by the clock the watch measures it by, not merely by the timer.
  const qint64 since = clock_() - pausedAt_;
  if (since < pauseMs_) {
    pause_.start(static_cast<int>(pauseMs_ - since));
    return;
  }
  pausing_ = false;
  Update();
}

void TLineWatch::ReadWaiting() {
  if (!pausing_ || !Armed()) return;
  pollfd waiting{.fd = static_cast<int>(notifier_->socket()), .events = POLLIN, .revents = 0};
  if (poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN)) emit Readable();
}

void TLineWatch::EndPause() {
  pause_.stop();
  pausing_ = false;
  Update();
}

void TLineWatch::Recheck() {
  resting_ = false;
  if (ModalOpen() || blocked_) {
    modalPaused_ = true;
    if (!blocked_) recheck_.start(kModalCheckMs);
  } else {
    modalPaused_ = false;
  }
  Update();
}

}  // namespace marlix
