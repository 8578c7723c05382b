/*
 * Opens or reopens the line's port, at once where that cannot wait and otherwise through a
 * TCommOpening whose descriptor a socket notifier watches. True means the line has been dealt with
 * on return, false that Activated will later hand the result to the stored finish and emit Ended.
 * A new call first cancels the attempt still under way.
 */
#include "port_opener.h"

#include "board_link.h"
#include "desktop_services.h"

namespace marlix {

TPortOpener::TPortOpener(TBoardLine& line, QObject* parent) : QObject(parent), line_(line) {}

TPortOpener::~TPortOpener() { Cancel(); }

bool TPortOpener::Open(const TPortRequest& request, WindowHandle owner) {
  Cancel();
  if (!CommOpenMayWait(request.CommPort)) {
    line_.OpenBoardPort(request, owner);
    return true;
  }
  line_.BeginBoardPort(request);
  Desktop().ShowStatus("Connecting to " + request.CommPort);
  Start(request.CommPort,
        [this, owner](int16_t id, const std::string& detail) { line_.OpenedBoardPort(id, detail, owner); });
  return false;
}

bool TPortOpener::Reopen() {
  Cancel();
  const TLineStatus& status = line_.Status();
  if (!CommOpenMayWait(status.Port) || status.Waiting || status.State != TLineState::Lost || !status.Retrying) {
    line_.ReopenBoardLine();
    return true;
  }
  Start(status.Port, [this](int16_t id, const std::string& detail) { line_.ReopenedBoardLine(id, detail); });
  return false;
}

void TPortOpener::Cancel() {
  // deleteLater, because a notifier may be cancelled from within its own signal; it is switched
  // off before the opening it watches goes.
  if (notifier_) {
    notifier_->setEnabled(false);
    notifier_.release()->deleteLater();
  }
  opening_.reset();
  finish_ = nullptr;
}

void TPortOpener::Start(const std::string& name, TFinish finish) {
  opening_ = std::make_unique<TCommOpening>(line_.Devices(), name, kInQueueSize, kOutQueueSize);
  finish_ = std::move(finish);
  notifier_ = std::make_unique<QSocketNotifier>(opening_->ReadyFd(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TPortOpener::Activated);
}

void TPortOpener::Activated() {
  if (!opening_ || !opening_->Done()) return;
  // The notifier goes once its signal is over; the opening's descriptor stays readable.
  notifier_->setEnabled(false);
  notifier_.release()->deleteLater();
  // Both are moved to locals before finish runs, as finish may lead to a new Open that sets these
  // members afresh.
  const std::unique_ptr<TCommOpening> opening = std::move(opening_);
  const TFinish finish = std::move(finish_);
  finish_ = nullptr;
  std::string detail;
  const int16_t id = opening->Finish(&detail);
  finish(id, detail);
  emit Ended();
}

}  // namespace marlix
