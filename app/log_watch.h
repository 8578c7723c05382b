#pragma once
// Noticing that the session log's file has been removed while the line is quiet, instead of at
// the next byte the board sends.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace marlix {

/**
 * Watches a log file for changes of its links (inotify: removed, renamed, its directory
 * removed) and calls check at each, which asks the log whether its file is gone. Where the
 * system watches no files (inotify unavailable or out of watches) check is called once a
 * second instead.
 */
class TLogWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr int kCheckPeriodMs = 1000;

  explicit TLogWatch(std::function<void()> check, QObject* parent = nullptr);
  ~TLogWatch() override;

  /** Watches path, replacing what was watched. */
  void Watch(const std::string& path);
  /** Stops watching. */
  void Stop();
  /** True while the file is watched, by inotify or by the timer. */
  bool Watching() const { return fd_ >= 0 || timer_.isActive(); }

 private:
  void Activated();

  std::function<void()> check_;
  int fd_ = -1;  // the inotify instance, or -1
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer timer_;
};

}  // namespace marlix
