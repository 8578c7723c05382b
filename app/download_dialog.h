#pragma once
// The window a download runs under: the file, the pass, the records sent, a bar over both
// passes and a Cancel button. While it is up, the download's waits between records let the
// desktop repaint and take the Cancel click, and nothing else can reach the line: the window
// is application-modal.

#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>

#include "download.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace marlix {

class TEventTickClock;
class TickClock;

/** Runs the desktop's events for about the given time, so that windows repaint and take input. */
using TEventPump = std::function<void(std::chrono::milliseconds)>;

/** The event pump of the running desktop: its event loop for that long. */
void RunEventsFor(std::chrono::milliseconds time);

class TDownloadDialog : public QDialog, public DownloadProgress {
  Q_OBJECT

 public:
  /** The download's waits sleep on clock; once it has begun, they run pump until each tick
      boundary instead, so the window stays alive. */
  TDownloadDialog(QWidget* parent, const QString& fileName, TickClock& clock, TEventPump pump = RunEventsFor);
  ~TDownloadDialog() override;

  void Begin(int records) override;
  void Pass(char letter) override;
  void Sent(int sent) override;
  bool Cancelled() override { return cancelled_; }
  void End() override;
  TickClock* Clock() override;

  /** Esc and the window's close ask to cancel, as the button does; the window stays up
      until the download has stopped. */
  void reject() override;

 private:
  QLabel* fileLabel_;
  QLabel* passLabel_;
  QLabel* countLabel_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  int records_ = 0;
  char pass_ = 'H';
  bool cancelled_ = false;
  TickClock& clock_;
  std::unique_ptr<TEventTickClock> eventClock_;
  bool running_ = false;
};

}  // namespace marlix
