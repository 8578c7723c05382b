#pragma once
// When the console reads the serial line: on bytes arriving, never by polling.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

#include "console_reader.h"

namespace marlix {

/**
 * Watches the open line's descriptor and says when there is something to read, so that an idle
 * program sleeps. It stands still while a modal window is open: the console then reads nothing,
 * and what arrived meanwhile is read once the modal window has gone. A line that is readable
 * without bringing anything (hung up, failed) is left alone for a second before it is watched
 * again, since its descriptor would otherwise report itself readable in an endless loop.
 *
 * After a read that brought bytes the watch may pause (Took's pauseMs): what comes meanwhile
 * waits in the line's input buffer and is taken by one read when the pause is over, so that a
 * line bringing small pieces wakes the program once a frame rather than once a piece. A
 * character typed ends the pause (ReadWaiting before it, EndPause after it), so that its echo
 * is read at once.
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
  /** What the read that followed Readable brought. When it brought bytes, pauseMs is above 0,
      and neither it nor any read in the last pauseMs filled a read (kRxReadMax), the line is
      not watched again until pauseMs have passed on the watch's clock. */
  void Took(const TLineRead& read, int pauseMs = 0);
  /** A character is about to be typed: while the watch pauses, what has come already is read
      (Readable, at once), so that the character's echo is not taken for part of it. */
  void ReadWaiting();
  /** A character has been sent: the pause ends, so that its echo is read as soon as it comes. */
  void EndPause();
  /** True while the line is watched: arriving bytes are read, at once or when the pause after a
      read is over (not while a modal window is open or a line that brought nothing rests). */
  bool Armed() const;
  /** How long the last pause was to last (Took's pauseMs). */
  int PauseMs() const { return pauseMs_; }
  /** True while the watch pauses after a read (see Took). */
  bool Pausing() const { return pausing_; }

  /** Milliseconds on a monotonic clock: what the pauses after reads are measured by. */
  using Clock = std::function<qint64()>;
  /** Measures the pauses by the given clock instead of the steady one, so that a test decides
      when a pause is over. */
  void SetClock(Clock clock);
  /** How often the watch has looked at its clock to end a pause. */
  int PauseChecks() const { return pauseChecks_; }

 signals:
  /** The line has bytes to read (or an error to report); read it once. */
  void Readable();
  /** The line hung up: the other end went away. Told once until bytes come again. */
  void HungUp();

 private:
  void Activated();
  void Recheck();
  void EndPauseWhenDue();
  void Update();

  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer recheck_;
  QTimer pause_;               // ends a pause after a read
  Clock clock_;
  qint64 pausedAt_ = 0;        // on clock_
  qint64 fullAt_ = 0;          // the last read that filled the receive buffer, on clock_
  bool full_ = false;          // there has been one
  int pauseMs_ = 0;
  int pauseChecks_ = 0;
  bool pausing_ = false;       // a read brought bytes; the next waits for the pause's end
  bool blocked_ = false;       // a modal window blocks the main window
  bool modalPaused_ = false;   // a modal window was open when bytes came
  bool resting_ = false;       // the line brought nothing though it was readable
  bool hungUp_ = false;
  int emptyReads_ = 0;
};

}  // namespace marlix
