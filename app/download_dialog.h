#pragma once
// The window a download runs under: the file, the pass, the records sent, a bar over both
// passes and a Cancel button. While it is up, the download's waits between records let the
// desktop repaint and take the Cancel click, and nothing else can reach the line: the window
// is application-modal.

#include <QDialog>
#include <memory>

#include "download.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace marlix {

class TEventTickClock;
class TickClock;

class TDownloadDialog : public QDialog, public DownloadProgress {
  Q_OBJECT

 public:
  TDownloadDialog(QWidget* parent, const QString& fileName);
  ~TDownloadDialog() override;

  void Begin(int records) override;
  void Pass(char letter) override;
  void Sent(int sent) override;
  bool Cancelled() override { return cancelled_; }
  void End() override;

  /** Esc and the window's close ask to cancel, as the button does; the window stays up
      until the download has stopped. */
  void reject() override;

 private:
  void RestoreClock();

  QLabel* fileLabel_;
  QLabel* passLabel_;
  QLabel* countLabel_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  int records_ = 0;
  char pass_ = 'H';
  bool cancelled_ = false;
  std::unique_ptr<TEventTickClock> clock_;
  TickClock* previousClock_ = nullptr;
};

}  // namespace marlix
