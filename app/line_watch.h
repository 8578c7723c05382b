#pragma once
// When the console reads the serial line: on bytes arriving, never by polling.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "console_reader.h"

namespace marlix {

/**
 * Watches the open line's descriptor and says when there is something to read, so that an idle
 * program sleeps. It stands still while a modal window is open: the console then reads nothing,
 * and what arrived meanwhile is read once the modal window has gone. A line that is readable
 * without bringing anything (hung up, failed) is left alone for a second before it is watched
 * again, since its descriptor would otherwise report itself readable in an endless loop.
 */
class TLineWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr int kModalCheckMs = 100;
  static constexpr int kRestMs = 1000;
  static constexpr int kEmptyReadsBeforeRest = 8;

  explicit TLineWatch(QObject* parent = nullptr);
  ~TLineWatch() override;

  /** Watches the descriptor, replacing what was watched; -1 watches nothing. */
  void Watch(int fd);
  /** Stops watching. Must come before the descriptor is closed. */
  void Stop();
  /** The main window has been blocked by a modal window, or is free again. */
  void SetBlocked(bool blocked);
  /** What the read that followed Readable brought. */
  void Took(const TLineRead& read);
  /** True while arriving bytes are read at once. */
  bool Armed() const;

 signals:
  /** The line has bytes to read (or an error to report); read it once. */
  void Readable();
  /** The line hung up: the other end went away. Told once until bytes come again. */
  void HungUp();

 private:
  void Activated();
  void Recheck();
  void Update();

  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer recheck_;
  bool blocked_ = false;       // a modal window blocks the main window
  bool modalPaused_ = false;   // a modal window was open when bytes came
  bool resting_ = false;       // the line brought nothing though it was readable
  bool hungUp_ = false;
  int emptyReads_ = 0;
};

}  // namespace marlix
