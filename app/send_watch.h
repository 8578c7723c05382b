#pragma once
// Sending to the serial line without waiting on it: the outgoing queue drained as the line
// takes bytes, and the user told when it does not.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "board_line.h"

namespace marlix {

/**
 * Drains the outgoing queue of the open line from the event loop. What the console and the
 * instruments write goes out at once while the line takes it; what the line does not take
 * waits in the device's queue, and this watch hands it on whenever the line's descriptor has
 * room, so that nobody waits on the line. When bytes have waited for a second with none taken,
 * the status line says kNotTakingText over the line's state; when a write was refused because
 * the queue is full, it says so (FullText). Either goes as soon as the line takes bytes again.
 *
 * On a line with flow control, the board holding the output off is no fault: the status line
 * says kHeldOffText instead, for the outgoing queue as above, and also while the device itself
 * holds bytes that have not moved for a whole kStallMs (a serial driver's own buffer, TIOCOUTQ),
 * which is asked every kStallMs while such a line is watched and its device can tell. It goes
 * once they move.
 */
class TSendWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr int kStallMs = 1000;
  static constexpr char kNotTakingText[] = "The line is not taking bytes";
  static constexpr char kHeldOffText[] = "Held off by the board";

  /** What the status line says when a write was refused, with the bytes that wait; heldOff on
      a line with flow control. */
  static std::string FullText(uint32_t waiting, bool heldOff = false);

  explicit TSendWatch(QObject* parent = nullptr);
  ~TSendWatch() override;

  /** Drains the queue of the line's open device, replacing what was watched; a line that is
      not open is not watched. The line must outlive the watch or be let go by Stop first. */
  void Watch(TBoardLine& line);
  /** Stops watching and takes its text from the status line. Must come before the device is
      closed. */
  void Stop();
  /** True while the descriptor is watched for room, that is while bytes wait. */
  bool Draining() const;
  /** True while a stall is being counted: bytes wait, the line has taken none since, and
      kNotTakingText is not said yet. It is said when kStallMs have passed so. */
  bool StallCounting() const { return stall_.isActive(); }
  /** True while the watched line has flow control, so that a stall is the board's doing. */
  bool FlowControlled() const { return flowControlled_; }
  /** Looks once at what the device holds, as every kStallMs on a line with flow control: says
      kHeldOffText when it held bytes the last time and they have not moved since. */
  void CheckHeld();

 signals:
  /** The line took bytes of the outgoing queue. May come from within a write. */
  void Moved();

 private:
  /** A write left bytes waiting or was refused, or the line took some: looks at the queue. */
  void Update();
  void Room();
  void Stalled();
  void Show(const std::string& text);
  void Unshow();

  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer stall_;
  QTimer held_;  // every kStallMs while a line with flow control is watched
  TBoardLine* line_ = nullptr;  // the line watched, or none
  uint64_t taken_ = 0;    // what the line had taken when last looked at
  uint64_t refused_ = 0;  // what had been refused when last looked at
  bool failed_ = false;   // the device failed a write; the line's loss is noticed elsewhere
  bool flowControlled_ = false;  // the watched line has flow control
  int pending_ = -1;             // what the device held when last looked at, -1 unknown
  uint64_t heldTaken_ = 0;       // what the line had taken then
  std::string shown_;     // the text this watch put in the status line, or empty
};

}  // namespace marlix
