#include "marlix_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <string>

#include "console_edit.h"
#include "console_limit.h"
#include "controls_menu.h"
#include "example_session.h"
#include "ini_table.h"
#include "line_defaults.h"
#include "port_dialog.h"
#include "port_request.h"
#include "qt_desktop.h"
#include "sim_device.h"

namespace marlix {
namespace {

#ifndef MARLIX_EXAMPLES_FROM_BIN
#define MARLIX_EXAMPLES_FROM_BIN "../share/marlix/examples"
#endif

/** The installed example session: beside the program as the package lays it out. */
QString InstalledExamples() {
  return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(MARLIX_EXAMPLES_FROM_BIN)));
}

// Pixels between the Applications popup's frame and its leading separator.
constexpr int kLeadingSeparatorRoom = 3;

/** An icon of the program's resources by name: every picture under ":/name", one a size. */
QIcon LoadIcon(const QString& name) {
  QIcon icon;
  const QDir dir(QStringLiteral(":/") + name);
  for (const QString& file : dir.entryList(QDir::Files)) icon.addFile(dir.filePath(file));
  return icon;
}

/** The status line's field that shows the log being written; hidden until a log is. */
QLabel* MakeLogLabel(QStatusBar* bar) {
  auto* label = new QLabel(bar);
  label->setObjectName(QStringLiteral("LogStatus"));
  label->setTextFormat(Qt::PlainText);
  label->setContentsMargins(4, 0, 4, 0);
  label->hide();
  bar->addPermanentWidget(label);
  return label;
}

/** The configuration at location; with a port on the command line and no file found anywhere,
    an empty table and no message, since the command line says all that the line needs. */
std::unique_ptr<TIniTable> LoadIniTable(const TIniLocation& location, const TLineOptions& line) {
  if (location.Source == TIniSource::None && line.Port)
    return std::make_unique<TIniTable>(TIniTable::FromText(std::string()));
  return std::make_unique<TIniTable>(location.Path, TIniTable::TMissing::Quiet);
}

}  // namespace

// The window does not exist yet while the configuration loads, so a message of the loading has
// no owner.
TMarlixWindow::TMarlixWindow(QWidget* parent, const QString& title, const std::string& iniFile,
                             const TLineOptions& line)
    : QMainWindow(parent),
      line_(clock_),
      iniLocation_(FindIniFile(TIniEnvironment::OfProcess(), iniFile)),
      // A file that is not there is not an error to box: the Port dialog offers to make one.
      iniTable_(LoadIniTable(iniLocation_, line)),
      logLabel_(MakeLogLabel(statusBar())),
      consoleCommands_(*this, line_, sendWatch_, chooser_, logLabel_),
      downloads_(*this, line_, *iniTable_, devTools_, chooser_, [this] { port_.UpdatePortButton(); }),
      instruments_(*this, line_, chooser_, consoleCommands_.AfterExit(), [this](TInstrumentPoll* instrument) { SetOpenInstrument(instrument); }),
      tools_(*this, *iniTable_, devTools_, chooser_),
      port_(*this, line_, lineWatch_, sendWatch_, [this] { return PortChangeBlocked(); },
            [this] { consoleCommands_.EndPaste(); }) {
  setWindowTitle(title);
  setObjectName(QStringLiteral("MarlixWindow"));
  setWindowIcon(LoadIcon(QStringLiteral("DSPICON")));
  RegisterSimDevice(line_.Devices());
  BuildMenuBar();
  statusBar()->setSizeGripEnabled(true);
  lineOptions_ = line;
  if (iniLocation_.Source == TIniSource::None && line.Port)
    iniUnread_ = NoIniText(TIniEnvironment::OfProcess());
  else if (!iniTable_->OpenError().empty())
    iniUnread_ = iniLocation_.Source == TIniSource::None ? NoIniText(TIniEnvironment::OfProcess())
                                                         : UnopenedIniText(iniLocation_.Path, iniTable_->OpenError());
  firstRun_ = iniTable_->Missing();
  installedExamples_ = InstalledExamples();
  port_.SetIniPath(iniLocation_.Path, ExampleIniText(installedExamples_));
  consoleCommands_.SetLineBusy([this] { return LineBusy(); });

  pollTimer_.setInterval(kTimerPeriodMs);
  pollTimer_.setTimerType(Qt::PreciseTimer);
  connect(&pollTimer_, &QTimer::timeout, this, &TMarlixWindow::WMTimer);
  connect(&lineWatch_, &TLineWatch::Readable, this, &TMarlixWindow::LineReadable);
  // The window's own key for the Port dialog, wherever the focus is in it; the menus stay as
  // they are.
  auto* portKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
  portKey->setObjectName(QStringLiteral("PortShortcut"));
  portKey->setContext(Qt::WindowShortcut);
  connect(portKey, &QShortcut::activated, &port_, &TPortCommands::OpenPortDialog);
  resize(820, 540);
}

TMarlixWindow::~TMarlixWindow() {
  // A window destroyed without being closed still lets go of the line.
  ReleaseLine();
}

QAction* TMarlixWindow::CommandAction(const QString& text, uint16_t command, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setData(command);
  connect(action, &QAction::triggered, this, [this, command] { Dispatch(command); });
  return action;
}

void TMarlixWindow::BuildMenuBar() {
  QMenuBar* bar = menuBar();
  bar->setNativeMenuBar(false);
  QMenu* popup = nullptr;
  for (const TMenuTemplateItem& item : FindMenuTemplate("CONTROLS")) {
    const QString text = FromLatin1(item.Text);
    switch (item.Kind) {
      case TMenuKind::Popup:
        popup = bar->addMenu(text);
        break;
      case TMenuKind::HelpPopup:
        // A menu bar of its own in the bar's right-hand corner keeps Help at the right end.
        if (!helpBar_) {
          helpBar_ = new QMenuBar(bar);
          helpBar_->setObjectName(QStringLiteral("HelpBar"));
          helpBar_->setNativeMenuBar(false);
          bar->setCornerWidget(helpBar_, Qt::TopRightCorner);
        }
        popup = helpBar_->addMenu(text);
        break;
      case TMenuKind::End:
        popup = nullptr;
        break;
      case TMenuKind::Item:
        if (popup) popup->addAction(CommandAction(text, item.Command, popup));
        else bar->addAction(CommandAction(text, item.Command, bar));
        break;
      case TMenuKind::Separator:
        if (popup) popup->addSeparator();
        else bar->addSeparator();
        break;
    }
  }
}

void TMarlixWindow::AddApplications() {
  const QList<QAction*> popups = menuBar()->actions();
  QMenu* apps = popups.size() > kApplicationsPopup ? popups[kApplicationsPopup]->menu() : nullptr;
  if (!apps) return;
  // The popup begins with its separator, which Qt would hide as a leading one.
  apps->setSeparatorsCollapsible(false);
  // The style lays the first item against the popup's frame, which is drawn over it last and
  // would hide the separator's line; a little room above keeps it in sight.
  apps->setContentsMargins(0, kLeadingSeparatorRoom, 0, 0);
  for (int n = 1; n <= kApplicationCount; ++n) {
    const std::string title = iniTable_->Lookup("App" + std::to_string(n) + "TITLE");
    if (title == kBadValue) continue;
    apps->addAction(CommandAction(TextOf(title), static_cast<uint16_t>(kCmApplicationBase + n), apps));
  }
}

void TMarlixWindow::SetupWindow() {
  port_.OpenConfigured(*iniTable_, iniUnread_, lineOptions_);

  console_ = new TConsoleEdit(this);
  setCentralWidget(console_);
  consoleCommands_.Attach(console_);
  // What the line brought before a character is typed is read before it shows, so that the
  // first byte after it is its echo.
  connect(console_, &TConsoleEdit::Typing, &lineWatch_, &TLineWatch::ReadWaiting);
  const TConsoleLimit limit = ConsoleLimitOf(*iniTable_);
  console_->Model().SetTextLimit(limit.Characters);
  if (!limit.Message.empty())
    Desktop().MessageBox(HandleOf(this), limit.Message, "Configuration", kMbIconExclamation);

  AddApplications();

  pollTimer_.start();
  timerOn_ = pollTimer_.timerId() > 0;
  if (!timerOn_) Desktop().MessageBox(HandleOf(this), "Error: no timers available", "FATAL ERROR", kMbIconStop);
  SetOpenInstrument(openInstrument_);

  console_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  BuildViewMenu();
  BuildPortMenu();
  SetupConsoleView();
  console_->setFocus();
  port_.FollowLine();
  // Asked once the window is up, over it.
  if (firstRun_) QTimer::singleShot(0, this, &TMarlixWindow::AskFirstConfiguration);
}

void TMarlixWindow::AskFirstConfiguration() {
  if (!firstRun_ || lineReleased_) return;
  // The example session's own port and settings are offered: Connect at once gives a working
  // session on the emulator.
  port_.AskFirstPort(
      FirstRunText(iniLocation_, TIniEnvironment::OfProcess()),
      PortRequestOf(TIniTable::FromText(ExampleIniText(installedExamples_))),
      [this](const TPortRequest& choice) { return WriteFirstConfiguration(choice); },
      [this] { TakeFirstConfiguration(); });
}

bool TMarlixWindow::WriteFirstConfiguration(const TPortRequest& choice) {
  // The example session's whole configuration, its comments kept, with the chosen port and
  // settings in place of its own.
  std::string detail;
  if (!SaveLineDefaults(iniLocation_.Path, choice, &detail, ExampleIniText(installedExamples_))) {
    QWidget* owner = port_.PortDialog() ? static_cast<QWidget*>(port_.PortDialog()) : this;
    Desktop().MessageBox(HandleOf(owner), "Cannot write the configuration " + iniLocation_.Path + ":\n" + detail + ".",
                         "Port", kMbIconExclamation);
    return false;
  }
  return true;
}

void TMarlixWindow::TakeFirstConfiguration() {
  // The table is replaced in place: the commands hold it by reference.
  *iniTable_ = TIniTable(iniLocation_.Path);
  firstRun_ = false;
  if (iniLocation_.Source == TIniSource::None) iniLocation_.Source = TIniSource::UserConfig;
  iniUnread_.clear();
  if (!iniTable_->OpenError().empty()) return;
  AddApplications();
  port_.OpenConfigured(*iniTable_, iniUnread_);
  port_.FollowLine();
}

void TMarlixWindow::ReleaseLine() {
  if (lineReleased_) return;
  lineReleased_ = true;
  port_.Release();
  timerOn_ = false;
  pollTimer_.stop();
}

void TMarlixWindow::SetOpenInstrument(TInstrumentPoll* instrument) {
  openInstrument_ = instrument;
  if (timerOn_ && openInstrument_) {
    if (!pollTimer_.isActive()) pollTimer_.start();
  } else {
    pollTimer_.stop();
  }
  // The running instrument has the line: the port stays as it is until it ends.
  port_.UpdatePortButton();
}

QString TMarlixWindow::PortChangeBlocked() const {
  if (openInstrument_) return tr("The port cannot be changed while an instrument runs on it");
  if (downloads_.Downloading()) return tr("The port cannot be changed while a download runs on it");
  return {};
}

std::string TMarlixWindow::LineBusy() const {
  if (openInstrument_) return "an instrument runs on it";
  if (downloads_.Downloading()) return "a download runs on it";
  return {};
}

void TMarlixWindow::CloseWindow() {
  ReleaseLine();
  close();
}

void TMarlixWindow::closeEvent(QCloseEvent* event) {
  ReleaseLine();
  consoleCommands_.HideSearch();
  event->accept();
}

bool TMarlixWindow::event(QEvent* event) {
  if (event->type() == TTypedCharEvent::kType) {
    consoleCommands_.WMTypedChar(static_cast<TTypedCharEvent*>(event)->Code);
    // The echo of what is typed is read as soon as it comes, not at the next frame.
    lineWatch_.EndPause();
    return true;
  }
  switch (event->type()) {
    case QEvent::WindowBlocked:
      lineWatch_.SetBlocked(true);
      break;
    case QEvent::WindowUnblocked:
      lineWatch_.SetBlocked(false);
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void TMarlixWindow::WMTimer() {
  port_.CheckLine();
  if (openInstrument_) {
    openInstrument_->Poll();
    ++instrumentPolls_;
  }
}

bool TMarlixWindow::Dispatch(uint16_t command) {
  struct TCommandEntry {
    uint16_t Command;
    void (*Handler)(TMarlixWindow&);
  };
  static constexpr TCommandEntry kCommands[] = {
      {kCmEditCut, [](TMarlixWindow& w) { w.consoleCommands_.CutToClipboard(); }},
      {kCmEditCopy, [](TMarlixWindow& w) { w.consoleCommands_.CopyToClipboard(); }},
      {kCmEditPaste, [](TMarlixWindow& w) { w.consoleCommands_.PasteClipboard(); }},
      {kCmEditDelete, [](TMarlixWindow& w) { w.consoleCommands_.DeleteSelection(); }},
      {kCmEditClear, [](TMarlixWindow& w) { w.consoleCommands_.ClearConsole(); }},
      {kCmEditFind, [](TMarlixWindow& w) { w.consoleCommands_.OpenFind(); }},
      {kCmEditReplace, [](TMarlixWindow& w) { w.consoleCommands_.OpenReplace(); }},
      {kCmEditFindNext, [](TMarlixWindow& w) { w.consoleCommands_.FindNext(); }},
      {kCmExit, [](TMarlixWindow& w) { w.CloseWindow(); }},
      {kCmDownload, [](TMarlixWindow& w) { w.downloads_.CMDownload(); }},
      {kCmApplicationBase + 1, [](TMarlixWindow& w) { w.downloads_.CMApplication(1); }},
      {kCmApplicationBase + 2, [](TMarlixWindow& w) { w.downloads_.CMApplication(2); }},
      {kCmApplicationBase + 3, [](TMarlixWindow& w) { w.downloads_.CMApplication(3); }},
      {kCmApplicationBase + 4, [](TMarlixWindow& w) { w.downloads_.CMApplication(4); }},
      {kCmApplicationBase + 5, [](TMarlixWindow& w) { w.downloads_.CMApplication(5); }},
      {kCmApplicationBase + 6, [](TMarlixWindow& w) { w.downloads_.CMApplication(6); }},
      {kCmApplicationBase + 7, [](TMarlixWindow& w) { w.downloads_.CMApplication(7); }},
      {kCmApplicationBase + 8, [](TMarlixWindow& w) { w.downloads_.CMApplication(8); }},
      {kCmApplicationBase + 9, [](TMarlixWindow& w) { w.downloads_.CMApplication(9); }},
      {kCmApplicationBase + 10, [](TMarlixWindow& w) { w.downloads_.CMApplication(10); }},
      {kCmDownloadProgram, [](TMarlixWindow& w) { w.downloads_.CMDownloadProgram(); }},
      {kCmMemoryTest, [](TMarlixWindow& w) { w.instruments_.CMMemoryTest(); }},
      {kCmFuncGen, [](TMarlixWindow& w) { w.instruments_.CMFuncGen(); }},
      {kCmSpectrum, [](TMarlixWindow& w) { w.instruments_.CMSpectrum(); }},
      {kCmScope, [](TMarlixWindow& w) { w.instruments_.CMScope(); }},
      {kCmFilters, [](TMarlixWindow& w) { w.tools_.CMFilters(); }},
      {kCmSetProgramName, [](TMarlixWindow& w) { w.tools_.CMSetProgramName(); }},
      {kCmAsmParams, [](TMarlixWindow& w) { w.tools_.CMAsmParams(); }},
      {kCmAssemble, [](TMarlixWindow& w) { w.tools_.CMAssemble(); }},
      {kCmEditProgram, [](TMarlixWindow& w) { w.tools_.CMEditProgram(); }},
      {kCmShowListing, [](TMarlixWindow& w) { w.tools_.CMShowListing(); }},
      {kCmLink, [](TMarlixWindow& w) { w.tools_.CMLink(); }},
      {kCmExamples, [](TMarlixWindow& w) { w.tools_.CMExamples(); }},
      {kCmSimulator, [](TMarlixWindow& w) { w.tools_.CMSimulator(); }},
      {kCmHelp, [](TMarlixWindow& w) { w.tools_.CMHelp(); }},
      {kCmAbout, [](TMarlixWindow& w) { w.tools_.CMAbout(); }},
      {kCmOpenExampleSession, [](TMarlixWindow& w) { w.tools_.CMOpenExampleSession(); }},
  };
  for (const TCommandEntry& entry : kCommands) {
    if (entry.Command == command) {
      entry.Handler(*this);
      return true;
    }
  }
  return false;
}

}  // namespace marlix
