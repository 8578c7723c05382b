#pragma once
// The Port menu of the main window (the Port dialog, Connect / Disconnect, break, DTR and RTS)
// and the modem lines shown in its status line.

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <string>

#include "modem_watch.h"

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;

namespace marlix {

class TBoardLine;
class TPortCommands;

/**
 * The entries of the Port menu and the status line's modem lights, kept in step with the line:
 * Connect / Disconnect says what it would do, the entries that need modem lines are usable only
 * on a device that has them (otherwise disabled, the reason in their tool tip), and the lights
 * CTS, DSR, DCD, RI, DTR and RTS follow the device, asked at most kModemPollMs apart and only
 * while a device with modem lines is open (greyed, with the reason, otherwise). The line and
 * the port's commands must outlive it; the widgets belong to the menu and the status bar.
 */
class TPortControls : public QObject {
  Q_OBJECT

 public:
  static constexpr int kModemPollMs = 120;
  /** The lights in the order they show, by their kModem bits. */
  static constexpr std::array<uint8_t, 6> kLights = {kModemCts, kModemDsr, kModemDcd, kModemRi, kModemDtr, kModemRts};

  /** Fills menu (empty) with the Port menu's entries, hooked to port's commands, and puts the
      lights at the right of bar. */
  TPortControls(QWidget& window, TBoardLine& line, TPortCommands& port, QMenu* menu, QStatusBar* bar);

  QMenu* Menu() const { return menu_; }
  QAction* PortAction() const { return portAction_; }
  QAction* ConnectAction() const { return connectAction_; }
  QAction* BreakAction() const { return breakAction_; }
  QAction* DtrAction() const { return dtrAction_; }
  QAction* RtsAction() const { return rtsAction_; }
  /** The lights' row, and one light by its kModem bit (nullptr for another bit). */
  QWidget* Lights() const { return lights_; }
  QLabel* Light(uint8_t bit) const;
  /** True for a light that shows its line on. */
  static bool Lit(const QLabel* light);
  /** True while the modem lines are asked for on a timer. */
  bool Polling() const { return poll_.isActive(); }
  const TModemWatch& ModemWatch() const { return watch_; }
  /** True from Send Break until the timer that ends the break has run. */
  bool Breaking() const { return breakTimer_.isActive(); }
  /** "Break sent (250 ms)", said once a break has ended. */
  static std::string BreakSentText();

  /** Takes the line anew: the entries' texts and states, the lights, whether to poll. */
  void Update();

 private:
  void Poll();
  void ShowLines();
  void SetOutput(uint8_t bit, bool on);
  /** Begins a break of TBoardLine::kBreakMs, which the break timer ends, without blocking. */
  void SendBreak();
  void EndBreak();

  QWidget& window_;
  TBoardLine& line_;
  TPortCommands& port_;
  TModemWatch watch_;
  QTimer poll_;
  QTimer breakTimer_;  // ends the break that is on
  QMenu* menu_;
  QAction* portAction_ = nullptr;
  QAction* connectAction_ = nullptr;
  QAction* breakAction_ = nullptr;
  QAction* dtrAction_ = nullptr;
  QAction* rtsAction_ = nullptr;
  QWidget* lights_ = nullptr;
  std::array<QLabel*, kLights.size()> lightLabels_{};
};

}  // namespace marlix
