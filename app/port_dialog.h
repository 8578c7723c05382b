#pragma once
// The Port dialog: which port the board is on and the line's settings, to connect to now or to
// keep as the configuration's defaults.

#include <QDialog>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "board_line.h"
#include "port_request.h"
#include "serial_ports.h"

class QComboBox;
class QPushButton;

namespace marlix {

/**
 * The port, an editable list of the ports there are now (TSerialPortLister under a /dev-like
 * root, then SIM and the names used before), refreshed once a second while the dialog is open
 * without touching what is being typed; and the baud rate (any whole number from 1 to
 * 4294967295, the common rates offered), data bits 5 to 8, parity and stop bits, one and a half
 * only with 5 data bits, and flow control (none, RTS/CTS, XON/XOFF). It opens showing the
 * settings it is given. The dialog only asks:
 * Connect and "Save as default" hand the choice to whoever opened it, Connect closing the
 * dialog first. A choice that cannot be made (no port, no baud rate) is told in a message box
 * and the dialog stays as it is.
 */
class TPortDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRefreshPeriodMs = 1000;

  /** Opens on the line's port and settings as they are now (settings never given are offered
      as 9600 8N1); remembered: names used before (tcp:HOST:PORT, rfc2217:HOST:PORT and the configured one),
      offered after SIM. */
  TPortDialog(QWidget* parent, const TBoardLine& line, std::vector<std::string> remembered,
              const std::string& deviceRoot = "/dev");

  /** What the fields say, or nullopt with the reason in *why. */
  std::optional<TPortRequest> Choice(std::string* why) const;
  /** Lists the ports again now, as the refresh timer does. */
  void RefreshPorts();
  /** Makes this the dialog of a start without a configuration file: text (one line a line) at
      its top, the fields showing offered, no "Save as default", and Connect hands the choice
      on (ConnectRequested) without closing the dialog: whoever opened it closes it once the
      configuration is written, and leaves it open, after saying why, when it cannot be. */
  void AskFirstConfiguration(const QString& text, const TPortRequest& offered);
  /** True for the dialog of a start without a configuration file. */
  bool AsksFirstConfiguration() const { return firstRun_; }

 signals:
  void ConnectRequested(const marlix::TPortRequest& choice);
  void SaveRequested(const marlix::TPortRequest& choice);

 private:
  void Request(bool connect);
  void ShowRequest(const TPortRequest& request);
  void DataBitsChanged();

  TSerialPortLister lister_;
  std::vector<std::string> remembered_;
  std::vector<TSerialPort> shown_;  // what the port list holds now, in its order
  QComboBox* port_ = nullptr;
  QComboBox* baud_ = nullptr;
  QComboBox* dataBits_ = nullptr;
  QComboBox* parity_ = nullptr;
  QComboBox* stopBits_ = nullptr;
  QComboBox* flow_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* save_ = nullptr;
  QTimer refresh_;
  bool firstRun_ = false;
};

}  // namespace marlix
