#pragma once
// Opening the window's line without blocking the window's thread: a board server's name is
// looked up and connected in the background while the window goes on.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>

#include "board_line.h"
#include "comm_opening.h"

namespace marlix {

/**
 * Opens a line for the window as its OpenBoardPort opens a requested port and its
 * ReopenBoardLine a lost one, with the same messages. A port whose open may wait on another
 * machine (tcp:) is opened in the background, in the line's device table and with its dial, and
 * Ended comes once that has ended; every other port is opened at once, as before. At most one
 * open is under way: starting another, Cancel, or destroying the opener abandons it, and nothing
 * it would have opened is kept. The line must outlive the opener.
 */
class TPortOpener : public QObject {
  Q_OBJECT

 public:
  explicit TPortOpener(TBoardLine& line, QObject* parent = nullptr);
  ~TPortOpener() override;

  /** OpenBoardPort on the request (owner owns its message box). True when it has ended at once;
      false when it goes on in the background, the status line saying "Connecting to NAME". */
  bool Open(const TPortRequest& request, WindowHandle owner);
  /** One attempt at the lost line, as ReopenBoardLine makes it. True when it has ended at once;
      false when it goes on in the background. */
  bool Reopen();
  /** True while an open goes on in the background. */
  bool Busy() const { return opening_ != nullptr; }
  /** Abandons the open under way, if any; Ended does not come for it. */
  void Cancel();

 signals:
  /** An open in the background has ended: the line's status tells how. */
  void Ended();

 private:
  using TFinish = std::function<void(int16_t id, const std::string& detail)>;
  void Start(const std::string& name, TFinish finish);
  void Activated();

  TBoardLine& line_;
  std::unique_ptr<TCommOpening> opening_;
  std::unique_ptr<QSocketNotifier> notifier_;
  TFinish finish_;
};

}  // namespace marlix
