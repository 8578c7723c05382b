#include "send_watch.h"

#include "desktop_services.h"

namespace marlix {

std::string TSendWatch::FullText(uint32_t waiting, bool heldOff) {
  return std::string(heldOff ? kHeldOffText : kNotTakingText) + ": " + std::to_string(waiting) +
         " bytes waiting, more is dropped until it moves";
}

TSendWatch::TSendWatch(QObject* parent) : QObject(parent) {
  stall_.setSingleShot(true);
  stall_.setInterval(kStallMs);
  connect(&stall_, &QTimer::timeout, this, &TSendWatch::Stalled);
  held_.setInterval(kStallMs);
  connect(&held_, &QTimer::timeout, this, &TSendWatch::CheckHeld);
}

TSendWatch::~TSendWatch() { Stop(); }

void TSendWatch::Watch(TBoardLine& line) {
  Stop();
  const int fd = line.ReadyFd();
  if (fd < 0) return;
  line_ = &line;
  TCommOutState state;
  line.OutState(state);
  taken_ = state.Taken;
  refused_ = state.Refused;
  TCommSettings settings;
  flowControlled_ = line.CurrentSettings(settings) && settings.Flow != TFlowControl::None;
  pending_ = -1;
  heldTaken_ = state.Taken;
  if (flowControlled_) held_.start();
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
  notifier_->setEnabled(false);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TSendWatch::Room);
  line.SetOutHandler([this] { Update(); });
  Update();
}

void TSendWatch::Stop() {
  if (line_) line_->SetOutHandler(nullptr);
  line_ = nullptr;
  notifier_.reset();
  stall_.stop();
  held_.stop();
  failed_ = false;
  flowControlled_ = false;
  Unshow();
}

bool TSendWatch::Draining() const { return notifier_ && notifier_->isEnabled(); }

void TSendWatch::Update() {
  TCommOutState state;
  if (!line_ || !line_->OutState(state)) return;
  const bool moved = state.Taken != taken_;
  if (moved) {
    // The line moves: a stall is counted from here, and what was said of it is gone.
    taken_ = state.Taken;
    stall_.stop();
    Unshow();
  }
  if (state.Refused != refused_) {
    refused_ = state.Refused;
    if (state.Waiting > 0) Show(FullText(state.Waiting, flowControlled_));
  }
  if (notifier_) notifier_->setEnabled(state.Waiting > 0 && !failed_);
  if (state.Waiting == 0) {
    stall_.stop();
    Unshow();
  } else if (!stall_.isActive() && shown_.empty()) {
    stall_.start();
  }
  if (moved) emit Moved();
}

void TSendWatch::Room() {
  // A device that fails would report room again at once; its loss is for the hang-up check
  // and the reads to notice, so it is left alone until it is watched anew.
  if (!line_ || line_->Transmit() < 0) failed_ = true;
  Update();
}

void TSendWatch::Stalled() {
  TCommOutState state;
  if (line_ && line_->OutState(state) && state.Waiting > 0) Show(flowControlled_ ? kHeldOffText : kNotTakingText);
}

void TSendWatch::CheckHeld() {
  TCommOutState state;
  if (!line_ || !flowControlled_ || !line_->OutState(state)) return;
  const int pending = line_->OutputPending();
  // A device that cannot tell what it holds (the emulator) is not asked again.
  if (pending < 0) {
    held_.stop();
    return;
  }
  // What waits in the outgoing queue is told by Update and the stall; here only what the device
  // holds past it, which moves without a write or a wake-up to say so.
  if (state.Waiting == 0) {
    const bool still = pending > 0 && pending_ > 0 && pending >= pending_ && state.Taken == heldTaken_;
    if (still && shown_.empty())
      Show(kHeldOffText);
    else if (!still && shown_ == kHeldOffText)
      Unshow();
  }
  pending_ = pending;
  heldTaken_ = state.Taken;
}

void TSendWatch::Show(const std::string& text) {
  shown_ = text;
  Desktop().ShowStatus(text, kStatusUntilCleared);
}

void TSendWatch::Unshow() {
  if (shown_.empty()) return;
  Desktop().ClearStatus(shown_);
  shown_.clear();
}

}  // namespace marlix
