#include "download_dialog.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <utility>

#include "tick_clock.h"

namespace marlix {

void RunEventsFor(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(time.count()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

/**
 * The tick clock of a download under its window: a wait runs the event pump until the tick
 * boundary, so the window repaints and Cancel is taken, while the timing on the line stays
 * that of the clock it wraps.
 */
class TEventTickClock : public TickClock {
 public:
  TEventTickClock(TickClock& inner, TEventPump pump) : inner_(inner), pump_(std::move(pump)) {}
  uint32_t Now() override { return inner_.Now(); }
  std::chrono::nanoseconds TimeUntil(uint32_t tick) override { return inner_.TimeUntil(tick); }
  void SleepUntil(uint32_t tick) override {
    while (static_cast<int32_t>(tick - inner_.Now()) > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(inner_.TimeUntil(tick)).count();
      if (left <= 0) {
        inner_.SleepUntil(tick);  // a clock that does not follow real time, or the last instant
        continue;
      }
      pump_(std::chrono::milliseconds(left));
    }
  }

 private:
  TickClock& inner_;
  TEventPump pump_;
};

TDownloadDialog::TDownloadDialog(QWidget* parent, const QString& fileName, TickClock& clock, TEventPump pump)
    : QDialog(parent), clock_(clock), eventClock_(std::make_unique<TEventTickClock>(clock, std::move(pump))) {
  setObjectName(QStringLiteral("DownloadDialog"));
  setWindowTitle(tr("Download"));
  setWindowModality(Qt::ApplicationModal);
  auto* grid = new QGridLayout(this);
  fileLabel_ = new QLabel(QFileInfo(fileName).fileName(), this);
  fileLabel_->setTextFormat(Qt::PlainText);
  fileLabel_->setToolTip(fileName);
  QFont bold = fileLabel_->font();
  bold.setBold(true);
  fileLabel_->setFont(bold);
  passLabel_ = new QLabel(this);
  passLabel_->setObjectName(QStringLiteral("PassLabel"));
  countLabel_ = new QLabel(this);
  countLabel_->setObjectName(QStringLiteral("CountLabel"));
  countLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bar_ = new QProgressBar(this);
  bar_->setMinimumWidth(360);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  grid->addWidget(new QLabel(tr("Loading"), this), 0, 0);
  grid->addWidget(fileLabel_, 0, 1, 1, 2);
  grid->addWidget(passLabel_, 1, 0, 1, 2);
  grid->addWidget(countLabel_, 1, 2);
  grid->addWidget(bar_, 2, 0, 1, 3);
  grid->addWidget(cancel_, 3, 2, Qt::AlignRight);
  connect(cancel_, &QPushButton::clicked, this, &TDownloadDialog::reject);
}

TDownloadDialog::~TDownloadDialog() = default;

// From Begin to End the waits keep this window alive; before, they block as the wake-up always did.
TickClock* TDownloadDialog::Clock() { return running_ ? eventClock_.get() : &clock_; }

void TDownloadDialog::Begin(int records) {
  records_ = records;
  bar_->setRange(0, 2 * records);
  bar_->setValue(0);
  show();
  running_ = true;
}

void TDownloadDialog::Pass(char letter) {
  pass_ = letter;
  passLabel_->setText(letter == 'H' ? tr("Pass 1 of 2: high bytes") : tr("Pass 2 of 2: low bytes"));
  Sent(0);
}

void TDownloadDialog::Sent(int sent) {
  countLabel_->setText(tr("%1 of %2 records").arg(sent).arg(records_));
  bar_->setValue((pass_ == 'H' ? 0 : records_) + sent);
}

void TDownloadDialog::End() {
  running_ = false;
  hide();
}

void TDownloadDialog::reject() {
  cancelled_ = true;
  cancel_->setEnabled(false);
  passLabel_->setText(tr("Cancelling after this record..."));
}

}  // namespace marlix
