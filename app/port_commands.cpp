#include "port_commands.h"

#include <QAbstractButton>
#include <QDialog>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "board_line.h"
#include "comm_opening.h"
#include "ini_table.h"
#include "line_defaults.h"
#include "line_watch.h"
#include "port_dialog.h"
#include "qt_desktop.h"
#include "send_watch.h"

namespace marlix {

TPortCommands::TPortCommands(QWidget& window, TBoardLine& line, TLineWatch& lineWatch, TSendWatch& sendWatch,
                             std::function<QString()> blocked, std::function<void()> letGo)
    : window_(window),
      line_(line),
      lineWatch_(lineWatch),
      sendWatch_(sendWatch),
      blocked_(std::move(blocked)),
      letGo_(std::move(letGo)),
      opener_(line) {
  // Queued: the watch's notifier is deleted when the line is let go, which must not happen
  // inside its own signal.
  connect(&lineWatch_, &TLineWatch::HungUp, this, &TPortCommands::TellHungUp, Qt::QueuedConnection);
  retry_.setInterval(kRetryPeriodMs);
  connect(&retry_, &QTimer::timeout, this, &TPortCommands::RetryLine);
  connect(&opener_, &TPortOpener::Ended, this, &TPortCommands::FollowLine);
  line_.SetLostHandler([this] { LineLost(); });
}

void TPortCommands::OpenConfigured(const TIniTable& table, const std::string& unread, const TLineOptions& given) {
  if (unread.empty() || given.Port) {
    // A board server is connected in the background; the window's set-up goes on meanwhile.
    const TPortRequest request = LineRequestOf(unread.empty() ? &table : nullptr, given);
    if (request.CommPort == kBadValue)
      line_.OpenBoardPort(table, HandleOf(&window_));
    else
      opener_.Open(request, HandleOf(&window_));
  } else {
    // Without a configuration no port is named: the user has been told once, and is shown
    // where the file was looked for instead of a port that cannot be set up.
    line_.NotConfigured(unread);
  }
  // The configured port is offered in the Port dialog, whatever kind it is; no port is offered
  // for a configuration that names none.
  const std::string& port = line_.Status().Port;
  if (!port.empty() && port != kBadValue) usedPorts_.push_back(port);
}

void TPortCommands::Release() {
  // The descriptor must not be watched once it is closed; what waits to be sent goes with it.
  if (letGo_) letGo_();
  lineWatch_.Stop();
  sendWatch_.Stop();
  retry_.stop();
  opener_.Cancel();
  line_.SetLostHandler(nullptr);
  line_.CloseBoardPort();
  emit LineChanged();
}

void TPortCommands::CheckLine() {
  // A hung-up tty reads as silence, so the hang-up is asked of the descriptor on every tick.
  line_.CheckBoardLine();
}

void TPortCommands::WatchLine() {
  lineWatch_.Watch(line_.ReadyFd());
  sendWatch_.Watch(line_);
  emit LineChanged();
}

void TPortCommands::FollowLine() {
  WatchLine();
  // A port that is not there yet, or another program's for now, is looked for as a lost line.
  if (line_.Status().State == TLineState::Lost && line_.Status().Retrying) retry_.start();
}

void TPortCommands::TellHungUp() {
  if (line_.Status().State == TLineState::Open) {
    line_.LoseBoardLine("the line hung up");
    return;
  }
  if (line_.Status().State == TLineState::Closed)
    Desktop().ShowStatus("Not connected: " + line_.Status().Port + " (the line hung up)");
}

void TPortCommands::LineLost() {
  // The descriptor must not be watched once it is closed; what waits to be sent is lost with
  // the line, and so is what of a paste has not gone yet.
  if (letGo_) letGo_();
  lineWatch_.Stop();
  sendWatch_.Stop();
  if (line_.Status().Retrying) retry_.start();
  emit LineChanged();
}

void TPortCommands::RetryLine() {
  if (line_.Status().State != TLineState::Lost || !line_.Status().Retrying) {
    retry_.stop();
    return;
  }
  ++lineRetries_;
  if (CommOpenMayWait(line_.Status().Port) && !line_.Status().Waiting) {
    // The attempt goes on in the background; the next one comes a whole period after it ends.
    retry_.stop();
    if (opener_.Reopen()) FollowLine();
    return;
  }
  if (!line_.ReopenBoardLine()) return;
  retry_.stop();
  WatchLine();
}

// The Port dialog: the line changed while the program runs.

void TPortCommands::SetPortButton(QAbstractButton* button) {
  portButton_ = button;
  if (!portButton_) return;
  connect(portButton_, &QAbstractButton::clicked, this, &TPortCommands::OpenPortDialog);
  UpdatePortButton();
}

TPortDialog* TPortCommands::PortDialog() const { return portDialog_; }

void TPortCommands::UpdatePortButton() {
  emit LineChanged();
  if (!portButton_) return;
  const QString blocked = blocked_();
  portButton_->setEnabled(blocked.isEmpty());
  portButton_->setToolTip(blocked.isEmpty() ? tr("Choose the port and its settings (Ctrl+Shift+P)") : blocked);
}

void TPortCommands::OpenPortDialog() {
  if (!blocked_().isEmpty()) return;
  if (portDialog_) {
    portDialog_->raise();
    portDialog_->activateWindow();
    return;
  }
  portDialog_ = new TPortDialog(&window_, line_, usedPorts_, deviceRoot_);
  connect(portDialog_, &QDialog::finished, portDialog_, &QObject::deleteLater);
  connect(portDialog_, &TPortDialog::ConnectRequested, this, &TPortCommands::ConnectPort);
  connect(portDialog_, &TPortDialog::SaveRequested, this, &TPortCommands::SavePortDefaults);
  portDialog_->open();
}

void TPortCommands::AskFirstPort(const std::string& text, const TPortRequest& offered,
                                 std::function<bool(const TPortRequest&)> write, std::function<void()> written) {
  if (portDialog_ || !blocked_().isEmpty()) return;
  portDialog_ = new TPortDialog(&window_, line_, usedPorts_, deviceRoot_);
  portDialog_->AskFirstConfiguration(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())), offered);
  connect(portDialog_, &QDialog::finished, portDialog_, &QObject::deleteLater);
  connect(portDialog_, &TPortDialog::ConnectRequested, this,
          [this, write = std::move(write), written = std::move(written)](const TPortRequest& choice) {
            if (!write(choice)) return;
            // The line's own messages, if any, come once the question is gone.
            if (portDialog_) portDialog_->accept();
            written();
          });
  portDialog_->open();
}

void TPortCommands::ConnectPort(const TPortRequest& choice) {
  if (!blocked_().isEmpty()) return;
  // As when the window closes: nothing watches the descriptor once it has gone, and what of a
  // paste has not gone goes with the old line.
  if (letGo_) letGo_();
  lineWatch_.Stop();
  sendWatch_.Stop();
  retry_.stop();
  opener_.Cancel();
  line_.CloseBoardPort();
  opener_.Open(choice, HandleOf(&window_));
  if (CommOpenMayWait(choice.CommPort) &&
      std::find(usedPorts_.begin(), usedPorts_.end(), choice.CommPort) == usedPorts_.end())
    usedPorts_.push_back(choice.CommPort);
  FollowLine();
}

bool TPortCommands::SetFlowControl(TFlowControl flow) {
  std::string detail;
  if (const int result = line_.SetFlowControl(flow, &detail); result < 0) {
    Desktop().ShowStatus(std::string("Flow control not changed to ") + FlowControlName(flow) + ": " +
                             (detail.empty() ? CommErrorText(result) : detail),
                         8000);
    return false;
  }
  // The send watch tells a held line by the flow control it was started with.
  if (line_.IsOpen()) sendWatch_.Watch(line_);
  return true;
}

bool TPortCommands::LineHeld() const {
  const TLineStatus& status = line_.Status();
  return line_.IsOpen() || opener_.Busy() || (status.State == TLineState::Lost && status.Retrying);
}

void TPortCommands::ToggleConnection() {
  if (LineHeld())
    DisconnectLine();
  else
    ReconnectLine();
}

void TPortCommands::DisconnectLine() {
  if (!blocked_().isEmpty() || line_.Status().Port.empty() || line_.Status().Port == kBadValue) return;
  // As when the line is lost: nothing watches the descriptor once it has gone, and what of a
  // paste has not gone goes with it; nothing looks for it any more.
  if (letGo_) letGo_();
  lineWatch_.Stop();
  sendWatch_.Stop();
  retry_.stop();
  opener_.Cancel();
  line_.Disconnect();
  emit LineChanged();
}

void TPortCommands::ReconnectLine() {
  if (!blocked_().isEmpty() || line_.Status().Port.empty() || line_.Status().Port == kBadValue) return;
  if (letGo_) letGo_();
  lineWatch_.Stop();
  sendWatch_.Stop();
  retry_.stop();
  opener_.Cancel();
  // A board server is connected in the background, with the request the line keeps.
  if (CommOpenMayWait(line_.Status().Port))
    opener_.Open(TPortRequest(line_.Request()), HandleOf(&window_));
  else
    line_.Reconnect(HandleOf(&window_));
  FollowLine();
}

bool TPortCommands::SavePortDefaults(const TPortRequest& choice) {
  std::string detail;
  if (!SaveLineDefaults(iniPath_, choice, &detail, newIniText_)) {
    QWidget* owner = portDialog_ ? static_cast<QWidget*>(portDialog_) : &window_;
    Desktop().MessageBox(HandleOf(owner), "Cannot save the defaults in " + iniPath_ + ":\n" + detail + ".",
                         "Save as default", kMbIconExclamation);
    return false;
  }
  Desktop().ShowStatus("Saved as default in " + iniPath_ + ": " + choice.CommPort + " " + CommSettingsText(choice.Settings),
                       8000);
  return true;
}

}  // namespace marlix
