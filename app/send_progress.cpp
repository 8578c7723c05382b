/*
 * Shows how far a send has come and asks beforehand how a file is to be sent. The progress window
 * is passive: Begin resets it and shows it, Update redraws the bar and the text from the numbers
 * it is given, and Cancel only emits CancelRequested. AskSendOptions is separate and blocks in a
 * dialog of its own until the user answers.
 */
#include "send_progress.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace marlix {

TSendProgress::TSendProgress(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SendProgress"));
  setWindowTitle(tr("Sending"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  what_ = new QLabel(this);
  // A label guesses the format by default, so a file name that holds markup would be drawn as rich
  // text.
  what_->setTextFormat(Qt::PlainText);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("SendBar"));
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("SendText"));
  text_->setTextFormat(Qt::PlainText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &TSendProgress::reject);
  layout->addWidget(what_);
  layout->addWidget(bar_);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  setMinimumWidth(360);
}

void TSendProgress::Begin(const QString& what) {
  what_->setText(what);
  // Clears the figures of the previous send; with no total yet, the bar is busy until the next
  // Update.
  Update(0, std::nullopt, -1);
  if (!isVisible()) show();
}

QString TSendProgress::ProgressText(uint64_t sent, std::optional<uint64_t> total, double bytesPerSecond) {
  QString text = total ? tr("%1 of %2 bytes").arg(sent).arg(*total) : tr("%1 bytes").arg(sent);
  if (bytesPerSecond >= 0) text += tr(", %1 bytes/s").arg(static_cast<qulonglong>(std::llround(bytesPerSecond)));
  return text;
}

// The bar counts in thousandths, so totals beyond an int still fit: 12000 of 48000 bytes give 250.
// A total of 0 is shown as a full bar, which also avoids dividing by it. The range is set before
// the value because the bar may still have the busy range 0 to 0.
void TSendProgress::Update(uint64_t sent, std::optional<uint64_t> total, double bytesPerSecond) {
  if (total && *total > 0) {
    bar_->setRange(0, 1000);
    bar_->setValue(static_cast<int>(sent * 1000 / *total));
  } else if (total) {
    bar_->setRange(0, 1000);
    bar_->setValue(1000);
  } else {
    bar_->setRange(0, 0);  // busy: a FIFO has no size
  }
  text_->setText(ProgressText(sent, total, bytesPerSecond));
}

QString TSendProgress::Text() const { return text_->text(); }

// Rounds down, so 47999 of 48000 bytes (999) is 99 percent; -1 stands for a busy bar.
int TSendProgress::Percent() const { return bar_->maximum() > 0 ? bar_->value() / 10 : -1; }

// Does not call QDialog::reject, so Cancel, Esc and the close button leave the window open; hiding
// it is up to the receiver of the signal.
void TSendProgress::reject() { emit CancelRequested(); }

std::optional<TSendOptions> AskSendOptions(QWidget* owner, const TSendOptions& options) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("SendOptions"));
  dialog.setWindowTitle(QObject::tr("Send File"));
  auto* layout = new QFormLayout(&dialog);
  auto* lfToCr = new QCheckBox(QObject::tr("Send every line break as &CR, as a paste does"), &dialog);
  lfToCr->setChecked(options.LfToCr);
  // The box holds a value to its range, so a delay of 60000 ms passed in comes up as 10000.
  const auto delay = [&dialog](uint32_t ms) {
    auto* box = new QSpinBox(&dialog);
    box->setRange(0, 10000);
    box->setSuffix(QObject::tr(" ms"));
    box->setValue(static_cast<int>(ms));
    return box;
  };
  QSpinBox* charDelay = delay(options.CharDelayMs);
  QSpinBox* lineDelay = delay(options.LineDelayMs);
  layout->addRow(lfToCr);
  layout->addRow(QObject::tr("Delay after each c&haracter:"), charDelay);
  layout->addRow(QObject::tr("Delay after each &line:"), lineDelay);
  layout->addRow(new QLabel(QObject::tr("Delays count in milliseconds from when the line took the byte."), &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Filled by position, so these values must keep the order of the fields of TSendOptions.
  return TSendOptions{lfToCr->isChecked(), static_cast<uint32_t>(charDelay->value()),
                      static_cast<uint32_t>(lineDelay->value())};
}

}  // namespace marlix
