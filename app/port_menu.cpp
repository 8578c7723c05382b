// The Port menu of the main window and the modem lights of its status line.

#include "port_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QWidget>
#include <array>
#include <string>
#include <utility>

#include "board_line.h"
#include "desktop_services.h"
#include "ini_table.h"
#include "marlix_window.h"
#include "port_commands.h"

namespace marlix {
namespace {

// One row per light: the short name is the label's text and part of its object name, the long one
// goes into the tool tip.
struct TLightName {
  const char* Short;
  const char* Long;
};

// By the order of kLights.
constexpr TLightName kLightNames[] = {
    {"CTS", "clear to send"},  {"DSR", "data set ready"},      {"DCD", "carrier detect"},
    {"RI", "ring indicator"}, {"DTR", "data terminal ready"}, {"RTS", "request to send"},
};

const char kLitStyle[] = "QLabel { background-color: #2e9e3e; color: white; border-radius: 2px; }";

// A port that is empty or holds kBadValue counts as not named, which keeps Connect disabled.
bool PortNamed(const TBoardLine& line) {
  const std::string& port = line.Status().Port;
  return !port.empty() && port != kBadValue;
}

}  // namespace

// Builds the entries and lights first and calls Update last, since Update writes to them; Update
// is also what starts the poll timer when the watch wants it.
TPortControls::TPortControls(QWidget& window, TBoardLine& line, TPortCommands& port, QMenu* menu, QStatusBar* bar)
    : window_(window), line_(line), port_(port), watch_(line), menu_(menu) {
  menu_->setToolTipsVisible(true);
  // The keys are the window's own, as the View menu's are, so that the entries carry none and
  // the console's typing keeps every key but these. Ctrl+Shift+P is the window's already.
  const auto key = [this](const QKeySequence& sequence, QAction* action) {
    // The shortcut triggers the action rather than the command, so a disabled entry also turns its
    // key off.
    auto* shortcut = new QShortcut(sequence, &window_);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
  };
  // The text after the tab is drawn in the menu's shortcut column but binds no key.
  portAction_ = menu_->addAction(tr("&Port...") + QLatin1Char('\t') + QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P).toString());
  portAction_->setObjectName(QStringLiteral("PortDialogAction"));
  connect(portAction_, &QAction::triggered, &port_, &TPortCommands::OpenPortDialog);
  connectAction_ = menu_->addAction(QString());
  connectAction_->setObjectName(QStringLiteral("ConnectAction"));
  connect(connectAction_, &QAction::triggered, &port_, &TPortCommands::ToggleConnection);
  key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), connectAction_);
  breakAction_ = menu_->addAction(tr("Send &Break") + QLatin1Char('\t') + QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B).toString());
  breakAction_->setObjectName(QStringLiteral("BreakAction"));
  connect(breakAction_, &QAction::triggered, this, &TPortControls::SendBreak);
  key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), breakAction_);
  breakTimer_.setSingleShot(true);
  // A coarse timer may be 5 percent off, which would change the length of the break.
  breakTimer_.setTimerType(Qt::PreciseTimer);
  breakTimer_.setInterval(TBoardLine::kBreakMs);
  connect(&breakTimer_, &QTimer::timeout, this, &TPortControls::EndBreak);
  menu_->addSeparator();
  dtrAction_ = menu_->addAction(tr("&DTR"));
  dtrAction_->setObjectName(QStringLiteral("DtrAction"));
  dtrAction_->setCheckable(true);
  // triggered comes from the user's choice and not from setChecked, so the ticks ShowLines sets do
  // not come back here as commands.
  connect(dtrAction_, &QAction::triggered, this, [this](bool on) { SetOutput(kModemDtr, on); });
  rtsAction_ = menu_->addAction(tr("&RTS"));
  rtsAction_->setObjectName(QStringLiteral("RtsAction"));
  rtsAction_->setCheckable(true);
  connect(rtsAction_, &QAction::triggered, this, [this](bool on) { SetOutput(kModemRts, on); });
  // The flow-control choice and the sending of a file follow here, each behind a separator.

  lights_ = new QWidget(bar);
  lights_->setObjectName(QStringLiteral("ModemLights"));
  auto* row = new QHBoxLayout(lights_);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(3);
  // kLights, kLightNames and lightLabels_ share one index, so a light added or moved must be
  // changed in kLights and kLightNames alike.
  for (size_t i = 0; i < kLights.size(); ++i) {
    auto* light = new QLabel(QString::fromLatin1(kLightNames[i].Short), lights_);
    light->setObjectName(QStringLiteral("Modem") + QString::fromLatin1(kLightNames[i].Short));
    light->setTextFormat(Qt::PlainText);
    light->setContentsMargins(2, 0, 2, 0);
    row->addWidget(light);
    lightLabels_[i] = light;
  }
  // A permanent widget is not covered by the status bar's temporary messages.
  bar->addPermanentWidget(lights_);

  poll_.setInterval(kModemPollMs);
  connect(&poll_, &QTimer::timeout, this, &TPortControls::Poll);
  connect(menu_, &QMenu::aboutToShow, this, &TPortControls::Update);
  // Queued: the line tells of a loss before it closes the device.
  connect(&port_, &TPortCommands::LineChanged, this, &TPortControls::Update, Qt::QueuedConnection);
  Update();
}

QLabel* TPortControls::Light(uint8_t bit) const {
  for (size_t i = 0; i < kLights.size(); ++i)
    if (kLights[i] == bit) return lightLabels_[i];
  return nullptr;
}

bool TPortControls::Lit(const QLabel* light) { return light && light->property("lit").toBool(); }

void TPortControls::Update() {
  // Empty when the line may be changed, otherwise the reason, which serves as the tool tip of the
  // entries it disables.
  const QString blocked = port_.ChangeBlocked();
  const bool named = PortNamed(line_);
  portAction_->setEnabled(blocked.isEmpty());
  portAction_->setToolTip(blocked);
  const QString keyText = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D).toString();
  connectAction_->setText((port_.LineHeld() ? tr("Dis&connect") : tr("&Connect")) + QLatin1Char('\t') + keyText);
  connectAction_->setEnabled(blocked.isEmpty() && named);
  // The block is told before the missing name, as choosing a port is itself disabled while the
  // line is blocked.
  connectAction_->setToolTip(!blocked.isEmpty() ? blocked
                             : named            ? QString()
                                                : tr("No port is named: choose one with Port..."));
  watch_.Refresh();
  ShowLines();
  if (watch_.Wanted()) {
    // Starting a running timer would begin its interval again, so frequent updates could keep
    // putting the poll off.
    if (!poll_.isActive()) poll_.start();
  } else {
    poll_.stop();
  }
}

void TPortControls::Poll() {
  const bool changed = watch_.Poll();
  // The poll stops itself once the watch no longer wants it; only Update starts it again.
  if (!watch_.Wanted()) poll_.stop();
  if (changed) ShowLines();
}

void TPortControls::ShowLines() {
  const TModemView& view = watch_.View();
  // Lines below 0 means there is no reading. The bit tests need this guard too, since a value of
  // -1 has every bit set and would light all six.
  const bool have = view.Lines >= 0;
  const QString why = QString::fromStdString(view.Missing);
  for (size_t i = 0; i < kLights.size(); ++i) {
    QLabel* light = lightLabels_[i];
    const bool lit = have && (view.Lines & kLights[i]) != 0;
    // The style sheet is set only on a change, since Qt works the widget's style out anew for it;
    // the tool tip is written every time because its reason may change while the light stays grey.
    if (light->property("lit").toBool() != lit || light->isEnabled() != have) {
      light->setProperty("lit", lit);
      light->setStyleSheet(lit ? QString::fromLatin1(kLitStyle) : QString());
      light->setEnabled(have);
    }
    light->setToolTip(have ? QStringLiteral("%1 (%2): %3")
                                 .arg(QString::fromLatin1(kLightNames[i].Short), tr(kLightNames[i].Long),
                                      lit ? tr("on") : tr("off"))
                           : why);
  }
  lights_->setToolTip(have ? QString() : why);
  for (QAction* action : {breakAction_, dtrAction_, rtsAction_}) {
    action->setEnabled(have);
    action->setToolTip(have ? QString() : why);
  }
  // These ticks follow the reading, not the click: with DTR on and RTS off only DTR is ticked, and
  // with no reading neither is.
  dtrAction_->setChecked(have && (view.Lines & kModemDtr) != 0);
  rtsAction_->setChecked(have && (view.Lines & kModemRts) != 0);
}

void TPortControls::SetOutput(uint8_t bit, bool on) {
  // Anything but kModemDtr is taken as RTS; the two callers pass just these two bits.
  const bool done = bit == kModemDtr ? line_.SetDtr(on) : line_.SetRts(on);
  if (!done) {
    const std::string missing = line_.ModemMissing();
    Desktop().ShowStatus(std::string(bit == kModemDtr ? "DTR" : "RTS") + " was not changed" +
                             (missing.empty() ? std::string(": the device refused") : ": " + missing),
                         5000);
  }
  // Done after a refusal as well: the click has already flipped the tick, and ShowLines puts it
  // back to what the watch reports.
  watch_.Refresh();
  ShowLines();
}

std::string TPortControls::BreakSentText() { return "Break sent (" + std::to_string(TBoardLine::kBreakMs) + " ms)"; }

void TPortControls::SendBreak() {
  // One break at a time: the key again while the line is held down does nothing.
  if (line_.BreakOn()) return;
  // On leaves the line held down until EndBreak, Sent leaves nothing for the timer to end and is
  // told at once, and Refused gives the reason if the line has one.
  switch (line_.BeginBreak()) {
    case TBreakBegun::On:
      // Ended by the timer, so that the window goes on painting and reading meanwhile.
      breakTimer_.start();
      break;
    case TBreakBegun::Sent: Desktop().ShowStatus(BreakSentText(), 3000); break;
    case TBreakBegun::Refused:
      Desktop().ShowStatus("No break sent: " + (line_.ModemMissing().empty() ? std::string("the device refused")
                                                                            : line_.ModemMissing()),
                           5000);
      break;
  }
}

void TPortControls::EndBreak() {
  // A line closed meanwhile ended the break as it let the device go: nothing is left to end.
  if (!line_.BreakOn()) return;
  // The message waits for EndBreak to succeed, so a timed break is reported as sent only after the
  // line was let go.
  if (line_.EndBreak()) Desktop().ShowStatus(BreakSentText(), 3000);
  else Desktop().ShowStatus("The break could not be ended: the device refused", 5000);
}

void TMarlixWindow::BuildPortMenu() {
  QMenu* menu = menuBar()->addMenu(tr("&Port"));
  menu->setObjectName(QStringLiteral("PortMenu"));
  // Adds its entries to the menu at once, so it must stand before the separator and submenus that
  // follow them.
  portControls_ = std::make_unique<TPortControls>(*this, line_, port_, menu, statusBar());
  menu->addSeparator();

  // How the board holds the program's output off, for the line in force (the Port dialog's
  // choice too); shown as it is whenever the menu opens.
  QMenu* flow = menu->addMenu(tr("&Flow Control"));
  flow->setObjectName(QStringLiteral("FlowControlMenu"));
  auto* flowGroup = new QActionGroup(flow);
  // The order must match TFlowControl's values from 0, as ShowFlowChoice turns an index of
  // flowActions_ back into the value.
  const std::array<std::pair<QString, TFlowControl>, 3> flows = {
      std::pair{tr("&None"), TFlowControl::None}, std::pair{tr("&RTS/CTS"), TFlowControl::RtsCts},
      std::pair{tr("&XON/XOFF"), TFlowControl::XonXoff}};
  for (size_t i = 0; i < flows.size(); ++i) {
    QAction* action = flow->addAction(flows[i].first);
    action->setCheckable(true);
    action->setActionGroup(flowGroup);
    const TFlowControl choice = flows[i].second;
    connect(action, &QAction::triggered, this, [this, choice] {
      port_.SetFlowControl(choice);
      // The group ticks the clicked entry by itself; this sets the ticks back to the flow control
      // in force if the change was not taken.
      ShowFlowChoice();
    });
    flowActions_[i] = action;
  }
  connect(menu, &QMenu::aboutToShow, this, &TMarlixWindow::ShowFlowChoice);
  ShowFlowChoice();

  QMenu* ends = menu->addMenu(tr("Line &end and echo"));
  ends->setObjectName(QStringLiteral("LineEndMenu"));
  auto* group = new QActionGroup(ends);
  // The index is cast to TLineEnd below, so the texts must follow the order of its values.
  const std::array<QString, 3> texts = {tr("Enter sends &CR"), tr("Enter sends CR &LF"), tr("Enter sends L&F")};
  for (size_t i = 0; i < texts.size(); ++i) {
    QAction* action = ends->addAction(texts[i]);
    action->setCheckable(true);
    action->setActionGroup(group);
    const auto end = static_cast<TLineEnd>(i);
    // ChooseTerminal takes both settings, so an entry passes its own and the other as it is at the
    // click.
    connect(action, &QAction::triggered, this, [this, end] { ChooseTerminal(end, consoleCommands_.LocalEcho()); });
    lineEndActions_[i] = action;
  }
  ends->addSeparator();
  localEchoAction_ = ends->addAction(tr("Local &echo (the board does not echo)"));
  localEchoAction_->setCheckable(true);
  connect(localEchoAction_, &QAction::triggered, this,
          [this](bool on) { ChooseTerminal(consoleCommands_.LineEnd(), on); });
  menu->addSeparator();
  QAction* sendFile = menu->addAction(tr("&Send File..."));
  sendFile->setObjectName(QStringLiteral("SendFile"));
  connect(sendFile, &QAction::triggered, this, [this] { consoleCommands_.ChooseSendFile(); });
}

void TMarlixWindow::ShowFlowChoice() {
  const TFlowControl now = line_.CurrentRequest().Settings.Flow;
  const QString blocked = port_.ChangeBlocked();
  for (size_t i = 0; i < flowActions_.size(); ++i) {
    flowActions_[i]->setChecked(static_cast<TFlowControl>(i) == now);
    // As the Port dialog: the line stays as it is while an instrument or a download has it.
    flowActions_[i]->setEnabled(blocked.isEmpty());
    flowActions_[i]->setToolTip(blocked);
  }
}

}  // namespace marlix
