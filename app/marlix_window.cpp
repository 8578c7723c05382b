#include "marlix_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "board_line.h"
#include "board_link.h"
#include "comm.h"
#include "console_edit.h"
#include "console_limit.h"
#include "console_model.h"
#include "controls_menu.h"
#include "dev_tools.h"
#include "download.h"
#include "download_dialog.h"
#include "ini_table.h"
#include "line_defaults.h"
#include "object_file.h"
#include "port_dialog.h"
#include "qt_desktop.h"

namespace marlix {
namespace {

constexpr unsigned kMbIconInformation = 0x40;
// Pixels between the Applications popup's frame and its leading separator.
constexpr int kLeadingSeparatorRoom = 3;

/** An icon of the program's resources by name: every picture under ":/name", one a size. */
QIcon LoadIcon(const QString& name) {
  QIcon icon;
  const QDir dir(QStringLiteral(":/") + name);
  for (const QString& file : dir.entryList(QDir::Files)) icon.addFile(dir.filePath(file));
  return icon;
}

}  // namespace

TMarlixWindow::TMarlixWindow(QWidget* parent, const QString& title, const std::string& iniFile)
    : QMainWindow(parent) {
  setWindowTitle(title);
  setObjectName(QStringLiteral("MarlixWindow"));
  setWindowIcon(LoadIcon(QStringLiteral("DSPICON")));
  CommId = -1;
  BuildMenuBar();
  statusBar()->setSizeGripEnabled(true);
  // The window does not exist yet, so a message of the loading has no owner.
  const TIniEnvironment env = TIniEnvironment::OfProcess();
  iniLocation_ = FindIniFile(env, iniFile);
  IniTable = std::make_unique<TIniTable>(iniLocation_.Path);
  if (!IniTable->OpenError().empty())
    iniUnread_ = iniLocation_.Source == TIniSource::None ? NoIniText(env)
                                                         : UnopenedIniText(iniLocation_.Path, IniTable->OpenError());
  OpenInstrument = nullptr;

  timer1_.setInterval(kTimerPeriodMs);
  timer1_.setTimerType(Qt::PreciseTimer);
  connect(&timer1_, &QTimer::timeout, this, &TMarlixWindow::WMTimer);
  connect(&lineWatch_, &TLineWatch::Readable, this, &TMarlixWindow::LineReadable);
  // Queued: the watch's notifier is deleted when the line is let go, which must not happen
  // inside its own signal.
  connect(&lineWatch_, &TLineWatch::HungUp, this, &TMarlixWindow::TellHungUp, Qt::QueuedConnection);
  retry_.setInterval(kRetryPeriodMs);
  connect(&retry_, &QTimer::timeout, this, &TMarlixWindow::RetryLine);
  connect(&opener_, &TPortOpener::Ended, this, &TMarlixWindow::FollowLine);
  SetBoardLineLostHandler([this] { LineLost(); });
  connect(&sendWatch_, &TSendWatch::Moved, this, &TMarlixWindow::FeedPaste);
  logLabel_ = new QLabel(statusBar());
  logLabel_->setObjectName(QStringLiteral("LogStatus"));
  logLabel_->setTextFormat(Qt::PlainText);
  logLabel_->setContentsMargins(4, 0, 4, 0);
  logLabel_->hide();
  statusBar()->addPermanentWidget(logLabel_);
  // A write fails inside the console's read: the user is told once that read is over.
  log_.OnFailure([this] { QTimer::singleShot(0, this, &TMarlixWindow::LogFailed); });
  // The window's own key for the Port dialog, wherever the focus is in it; the menus stay as
  // they are.
  auto* portKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
  portKey->setObjectName(QStringLiteral("PortShortcut"));
  portKey->setContext(Qt::WindowShortcut);
  connect(portKey, &QShortcut::activated, this, &TMarlixWindow::OpenPortDialog);
  resize(820, 540);
}

TMarlixWindow::~TMarlixWindow() {
  // A window destroyed without being closed still lets go of the line.
  ReleaseLine();
  SetBoardLineLostHandler(nullptr);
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
    const std::string title = IniTable->Lookup("App" + std::to_string(n) + "TITLE");
    if (title == "BadValue") continue;
    apps->addAction(CommandAction(TextOf(title), static_cast<uint16_t>(kCmApplicationBase + n), apps));
  }
}

void TMarlixWindow::SetupWindow() {
  if (iniUnread_.empty()) {
    // A board server is connected in the background; the window's set-up goes on meanwhile.
    const TPortRequest request = PortRequestOf(*IniTable);
    if (request.CommPort == "BadValue")
      OpenBoardPort(*IniTable, HandleOf(this));
    else
      opener_.Open(request, HandleOf(this));
  } else {
    // Without a configuration no port is named: the user has been told once, and is shown
    // where the file was looked for instead of a port that cannot be set up.
    NoteBoardLineConfigured("");
    CommId = -1;
    Desktop().ShowStatus(iniUnread_);
  }
  // The configured port is offered in the Port dialog, whatever kind it is; no port is offered
  // for a configuration that names none.
  if (!BoardLine().Port.empty() && BoardLine().Port != "BadValue") usedPorts_.push_back(BoardLine().Port);

  console_ = new TConsoleEdit(this);
  setCentralWidget(console_);
  connect(console_, &TConsoleEdit::Pasted, this, &TMarlixWindow::PasteToLine);
  connect(console_, &TConsoleEdit::PasteCancelRequested, this, &TMarlixWindow::CancelPaste);
  connect(console_, &TConsoleEdit::LogToFileRequested, this, &TMarlixWindow::ChooseLog);
  connect(console_, &TConsoleEdit::StopLoggingRequested, this, &TMarlixWindow::StopLog);
  const TConsoleLimit limit = ConsoleLimitOf(*IniTable);
  console_->Model().SetTextLimit(limit.Characters);
  if (!limit.Message.empty())
    Desktop().MessageBox(HandleOf(this), limit.Message, "Configuration", kMbIconExclamation);

  AddApplications();

  timer1_.start();
  timerOn_ = timer1_.timerId() > 0;
  if (!timerOn_) Desktop().MessageBox(HandleOf(this), "Error: no timers available", "FATAL ERROR", kMbIconStop);
  SetOpenInstrument(OpenInstrument);

  console_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  console_->setFocus();
  FollowLine();
}

void TMarlixWindow::WatchLine() {
  lineWatch_.Watch(CommReadyFd(CommId));
  sendWatch_.Watch(CommId);
}

void TMarlixWindow::FollowLine() {
  WatchLine();
  // A port that is not there yet, or another program's for now, is looked for as a lost line.
  if (BoardLine().State == TLineState::Lost && BoardLine().Retrying) retry_.start();
}

void TMarlixWindow::ReleaseLine() {
  if (lineReleased_) return;
  lineReleased_ = true;
  EndPaste();
  // The descriptor must not be watched once it is closed; what waits to be sent goes with it.
  lineWatch_.Stop();
  sendWatch_.Stop();
  retry_.stop();
  opener_.Cancel();
  CloseBoardPort();
  timerOn_ = false;
  timer1_.stop();
}

void TMarlixWindow::SetOpenInstrument(TInstrumentPoll* instrument) {
  OpenInstrument = instrument;
  if (timerOn_ && OpenInstrument) {
    if (!timer1_.isActive()) timer1_.start();
  } else {
    timer1_.stop();
  }
  // The running instrument has the line: the port stays as it is until it ends.
  UpdatePortButton();
}

void TMarlixWindow::CloseWindow() {
  ReleaseLine();
  close();
}

void TMarlixWindow::closeEvent(QCloseEvent* event) {
  ReleaseLine();
  if (findDialog_) findDialog_->hide();
  if (replaceDialog_) replaceDialog_->hide();
  event->accept();
}

bool TMarlixWindow::event(QEvent* event) {
  if (event->type() == TTypedCharEvent::kType) {
    WMTypedChar(static_cast<TTypedCharEvent*>(event)->Code);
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
  // A hung-up tty reads as silence, so the hang-up is asked of the descriptor on every tick.
  CheckBoardLine();
  if (OpenInstrument) OpenInstrument->Poll();
}

void TMarlixWindow::WMTypedChar(uint8_t code) {
  // Written whatever the device's state: with no line open the write fails unnoticed, and no
  // echo of it will come to be dropped. A line that takes nothing keeps it queued; a full queue
  // refuses it, which the send watch tells.
  if (WriteComm(CommId, std::span<const uint8_t>(&code, 1)) < 0) EchoPending = 0;
  log_.Typed(code);
  if (console_) console_->Model().CaretToEnd();
}

void TMarlixWindow::TellHungUp() {
  if (BoardLine().State == TLineState::Open) {
    LoseBoardLine("the line hung up");
    return;
  }
  if (BoardLine().State == TLineState::Closed)
    Desktop().ShowStatus("Not connected: " + BoardLine().Port + " (the line hung up)");
}

void TMarlixWindow::LineLost() {
  // The descriptor must not be watched once it is closed; what waits to be sent is lost with
  // the line, and so is what of a paste has not gone yet.
  EndPaste();
  lineWatch_.Stop();
  sendWatch_.Stop();
  if (BoardLine().Retrying) retry_.start();
}

void TMarlixWindow::RetryLine() {
  if (BoardLine().State != TLineState::Lost || !BoardLine().Retrying) {
    retry_.stop();
    return;
  }
  if (CommOpenMayWait(BoardLine().Port) && !BoardLine().Waiting) {
    // The attempt goes on in the background; the next one comes a whole period after it ends.
    retry_.stop();
    if (opener_.Reopen()) FollowLine();
    return;
  }
  if (!ReopenBoardLine()) return;
  retry_.stop();
  WatchLine();
}

// The Port dialog: the line changed while the program runs.

void TMarlixWindow::SetPortButton(QAbstractButton* button) {
  portButton_ = button;
  if (!portButton_) return;
  connect(portButton_, &QAbstractButton::clicked, this, &TMarlixWindow::OpenPortDialog);
  UpdatePortButton();
}

TPortDialog* TMarlixWindow::PortDialog() const { return portDialog_; }

QString TMarlixWindow::PortChangeBlocked() const {
  if (OpenInstrument) return tr("The port cannot be changed while an instrument runs on it");
  if (downloading_) return tr("The port cannot be changed while a download runs on it");
  return {};
}

void TMarlixWindow::UpdatePortButton() {
  if (!portButton_) return;
  const QString blocked = PortChangeBlocked();
  portButton_->setEnabled(blocked.isEmpty());
  portButton_->setToolTip(blocked.isEmpty() ? tr("Choose the port and its settings (Ctrl+Shift+P)") : blocked);
}

void TMarlixWindow::OpenPortDialog() {
  if (!PortChangeBlocked().isEmpty()) return;
  if (portDialog_) {
    portDialog_->raise();
    portDialog_->activateWindow();
    return;
  }
  // The line as it is now: an open one as the device has it, one that is not open as asked for.
  const TLineStatus& line = BoardLine();
  const TPortRequest& asked = BoardLineRequest();
  TCommSettings now = line.Settings;
  if (line.State == TLineState::Open) {
    GetCommState(CommId, now);
  } else if (line.State == TLineState::Closed || line.Waiting) {
    now.BaudRate = static_cast<uint32_t>(std::clamp<long>(ConfigNumber(asked.BaudRate.c_str()), 0, 0xFFFFFFFFL));
    now.ByteSize = static_cast<uint8_t>(ConfigNumber(asked.BitsPerWord.c_str()));
    now.Parity = static_cast<uint8_t>(ConfigNumber(asked.Parity.c_str()));
    now.StopBits = static_cast<uint8_t>(ConfigNumber(asked.NumberStopBits.c_str()));
  }
  // Settings that were never given (no configuration, a key missing) are offered as 9600 8N1.
  const bool sized = now.ByteSize >= 5 && now.ByteSize <= 8;
  const TLineDefaults current{line.Port == "BadValue" ? std::string() : line.Port,
                              now.BaudRate == 0 ? 9600 : now.BaudRate, sized ? now.ByteSize : 8,
                              sized ? now.Parity : 0, sized ? now.StopBits : 0};
  portDialog_ = new TPortDialog(this, current, usedPorts_, deviceRoot_);
  connect(portDialog_, &QDialog::finished, portDialog_, &QObject::deleteLater);
  connect(portDialog_, &TPortDialog::ConnectRequested, this, &TMarlixWindow::ConnectPort);
  connect(portDialog_, &TPortDialog::SaveRequested, this, &TMarlixWindow::SavePortDefaults);
  portDialog_->open();
}

void TMarlixWindow::ConnectPort(const TLineDefaults& choice) {
  if (!PortChangeBlocked().isEmpty()) return;
  // As when the window closes: nothing watches the descriptor once it has gone, and what of a
  // paste has not gone goes with the old line.
  EndPaste();
  lineWatch_.Stop();
  sendWatch_.Stop();
  retry_.stop();
  opener_.Cancel();
  CloseBoardPort();
  opener_.Open(PortRequestOf(choice), HandleOf(this));
  if (choice.CommPort.starts_with("tcp:") &&
      std::find(usedPorts_.begin(), usedPorts_.end(), choice.CommPort) == usedPorts_.end())
    usedPorts_.push_back(choice.CommPort);
  FollowLine();
}

bool TMarlixWindow::SavePortDefaults(const TLineDefaults& choice) {
  const std::string path = IniPath();
  std::string detail;
  if (!SaveLineDefaults(path, choice, &detail)) {
    QWidget* owner = portDialog_ ? static_cast<QWidget*>(portDialog_) : this;
    Desktop().MessageBox(HandleOf(owner), "Cannot save the defaults in " + path + ":\n" + detail + ".",
                         "Save as default", kMbIconExclamation);
    return false;
  }
  Desktop().ShowStatus("Saved as default in " + path + ": " + choice.CommPort + " " +
                           CommSettingsText(TCommSettings{-1, choice.BaudRate, static_cast<uint8_t>(choice.BitsPerWord),
                                                          static_cast<uint8_t>(choice.Parity),
                                                          static_cast<uint8_t>(choice.NumberStopBits), false}),
                       8000);
  return true;
}

bool TMarlixWindow::Dispatch(uint16_t command) {
  struct TCommandEntry {
    uint16_t Command;
    void (TMarlixWindow::*Handler)();
  };
  static constexpr TCommandEntry kCommands[] = {
      {kCmEditCut, &TMarlixWindow::CMEditCut},
      {kCmEditCopy, &TMarlixWindow::CMEditCopy},
      {kCmEditPaste, &TMarlixWindow::CMEditPaste},
      {kCmEditDelete, &TMarlixWindow::CMEditDelete},
      {kCmEditClear, &TMarlixWindow::CMEditClear},
      {kCmEditFind, &TMarlixWindow::CMEditFind},
      {kCmEditReplace, &TMarlixWindow::CMEditReplace},
      {kCmEditFindNext, &TMarlixWindow::CMEditFindNext},
      {kCmExit, &TMarlixWindow::CMExit},
      {kCmDownload, &TMarlixWindow::CMDownload},
      {kCmApplicationBase + 1, &TMarlixWindow::CMApplication1},
      {kCmApplicationBase + 2, &TMarlixWindow::CMApplication2},
      {kCmApplicationBase + 3, &TMarlixWindow::CMApplication3},
      {kCmApplicationBase + 4, &TMarlixWindow::CMApplication4},
      {kCmApplicationBase + 5, &TMarlixWindow::CMApplication5},
      {kCmApplicationBase + 6, &TMarlixWindow::CMApplication6},
      {kCmApplicationBase + 7, &TMarlixWindow::CMApplication7},
      {kCmApplicationBase + 8, &TMarlixWindow::CMApplication8},
      {kCmApplicationBase + 9, &TMarlixWindow::CMApplication9},
      {kCmApplicationBase + 10, &TMarlixWindow::CMApplication10},
      {kCmFilters, &TMarlixWindow::CMFilters},
      {kCmFuncGen, &TMarlixWindow::CMFuncGen},
      {kCmSpectrum, &TMarlixWindow::CMSpectrum},
      {kCmScope, &TMarlixWindow::CMScope},
      {kCmSetProgramName, &TMarlixWindow::CMSetProgramName},
      {kCmAsmParams, &TMarlixWindow::CMAsmParams},
      {kCmDownloadProgram, &TMarlixWindow::CMDownloadProgram},
      {kCmAssemble, &TMarlixWindow::CMAssemble},
      {kCmEditProgram, &TMarlixWindow::CMEditProgram},
      {kCmShowListing, &TMarlixWindow::CMShowListing},
      {kCmLink, &TMarlixWindow::CMLink},
      {kCmExamples, &TMarlixWindow::CMExamples},
      {kCmSimulator, &TMarlixWindow::CMSimulator},
      {kCmMemoryTest, &TMarlixWindow::CMMemoryTest},
      {kCmHelp, &TMarlixWindow::CMHelp},
      {kCmAbout, &TMarlixWindow::CMAbout},
  };
  for (const TCommandEntry& entry : kCommands) {
    if (entry.Command == command) {
      (this->*entry.Handler)();
      return true;
    }
  }
  return false;
}

// File: the console's edit and search commands. None of them but Paste sends anything to the
// board.

void TMarlixWindow::CMEditCut() { console_->Cut(); }
void TMarlixWindow::CMEditCopy() { console_->Copy(); }
void TMarlixWindow::CMEditPaste() { console_->Paste(); }
void TMarlixWindow::CMEditDelete() { console_->DeleteSelection(); }
void TMarlixWindow::CMEditClear() { console_->Clear(); }
void TMarlixWindow::CMEditFind() { OpenSearch(TSearchDialog::Mode::Find); }
void TMarlixWindow::CMEditReplace() { OpenSearch(TSearchDialog::Mode::Replace); }
void TMarlixWindow::CMEditFindNext() { SearchNext(false); }
void TMarlixWindow::CMExit() { CloseWindow(); }

// Paste: the clipboard's text goes to the board as if typed, and shows as the board echoes it.

std::string TMarlixWindow::PasteProgressText(size_t sent, size_t total) {
  return "Pasting " + std::to_string(sent) + " of " + std::to_string(total) + " bytes (Esc cancels)";
}

void TMarlixWindow::PasteToLine(const std::string& bytes) {
  paste_.Add(bytes);
  // What is typed from now on goes behind the paste, not into the middle of it.
  if (console_) console_->HoldTyping(true);
  FeedPaste();
}

void TMarlixWindow::FeedPaste() {
  if (feeding_ || !paste_.Active()) return;
  feeding_ = true;
  const bool fed = paste_.Feed(CommId);
  feeding_ = false;
  if (!fed) {
    const std::string told = "Paste stopped after " + std::to_string(paste_.Sent()) + " of " +
                             std::to_string(paste_.Total()) + " bytes: " +
                             (CommReadyFd(CommId) < 0 ? "the line is not open" : "the line failed");
    EndPaste();
    Desktop().ShowStatus(told, 8000);
    return;
  }
  if (paste_.Active()) ShowPasteProgress();
  else EndPaste();
}

void TMarlixWindow::ShowPasteProgress() {
  if (paste_.Total() < kPasteProgressMin) return;
  const std::string text = PasteProgressText(paste_.Sent(), paste_.Total());
  if (text == pasteStatus_) return;
  pasteStatus_ = text;
  Desktop().ShowStatus(text, kStatusUntilCleared);
}

void TMarlixWindow::EndPaste() {
  paste_.Cancel();
  if (!pasteStatus_.empty()) {
    Desktop().ClearStatus(pasteStatus_);
    pasteStatus_.clear();
  }
  if (console_ && console_->TypingHeld()) console_->HoldTyping(false);
}

void TMarlixWindow::CancelPaste() {
  if (!paste_.Active()) return;
  const std::string told = "Paste cancelled after " + std::to_string(paste_.Sent()) + " of " +
                           std::to_string(paste_.Total()) + " bytes";
  EndPaste();
  Desktop().ShowStatus(told, 5000);
}

// The session log.

void TMarlixWindow::ChooseLog() {
  QFileDialog dialog(this, tr("Log to File"), QDir::currentPath());
  dialog.setObjectName(QStringLiteral("LogFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // An existing log is appended to, never replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QString text = tr("Text: the console's lines, each with its time (*)");
  const QString raw = tr("Raw: every byte exactly as received (*)");
  dialog.setNameFilters({text, raw});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string path = QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
  StartLog(path, dialog.selectedNameFilter() == raw ? TLogForm::Raw : TLogForm::Text);
}

bool TMarlixWindow::StartLog(const std::string& path, TLogForm form) {
  const TSessionLog::TOpened opened = log_.Open(path, form);
  ShowLogging();
  if (!opened.Ok) {
    Desktop().MessageBox(HandleOf(this), "Cannot log to " + path + ": " + opened.Reason + ".", "Log to File",
                         kMbIconExclamation);
    return false;
  }
  logWatch_.Watch(path);
  if (opened.Appended) Desktop().ShowStatus("The log goes on at the end of the existing " + path, 8000);
  return true;
}

void TMarlixWindow::StopLog() {
  log_.Close();
  ShowLogging();
}

void TMarlixWindow::LogFailed() {
  const std::string failure = log_.TakeFailure();
  ShowLogging();
  if (failure.empty()) return;
  Desktop().MessageBox(HandleOf(this), "Logging stopped: the log could not be written.\n" + failure, "Log to File",
                       kMbIconExclamation);
}

void TMarlixWindow::ShowLogging() {
  const bool on = log_.IsOpen();
  if (!on) logWatch_.Stop();
  if (console_) console_->SetLogging(on);
  if (on) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(log_.Path()));
    logLabel_->setText(tr("Logging to %1").arg(QFileInfo(path).fileName()));
    logLabel_->setToolTip(path);
  }
  logLabel_->setVisible(on);
}

QString TMarlixWindow::LogStatusText() const { return logLabel_->isHidden() ? QString() : logLabel_->text(); }

void TMarlixWindow::OpenSearch(TSearchDialog::Mode mode) {
  const bool finding = mode == TSearchDialog::Mode::Find;
  QPointer<TSearchDialog>& dialog = finding ? findDialog_ : replaceDialog_;
  QPointer<TSearchDialog>& other = finding ? replaceDialog_ : findDialog_;
  if (other) other->hide();
  if (!dialog) {
    dialog = new TSearchDialog(mode, this);
    TSearchDialog* d = dialog;
    connect(d, &TSearchDialog::FindNextRequested, this, [this, d] {
      lastSearch_ = d->Request();
      SearchNext(false);
    });
    connect(d, &TSearchDialog::ReplaceRequested, this, [this, d] {
      lastSearch_ = d->Request();
      SearchNext(true);
    });
    connect(d, &TSearchDialog::ReplaceAllRequested, this, [this, d] {
      lastSearch_ = d->Request();
      SearchReplaceAll();
    });
  }
  TSearchRequest preset = lastSearch_.value_or(TSearchRequest{});
  // A short selection on one line is what the user most likely looks for.
  const std::string selected = console_->Model().SelectedBytes();
  if (!selected.empty() && selected.size() < 80 && selected.find_first_of("\r\n") == std::string::npos)
    preset.What = selected;
  dialog->Preset(preset);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void TMarlixWindow::SearchNext(bool replace) {
  if (!lastSearch_ || lastSearch_->What.empty()) {
    OpenSearch(TSearchDialog::Mode::Find);
    return;
  }
  TConsoleModel& model = console_->Model();
  const TSearchRequest& r = *lastSearch_;
  const bool found = replace ? model.ReplaceNext(r.What, r.With, r.Options) : model.Find(r.What, r.Options);
  if (!found) TellNotFound();
}

void TMarlixWindow::SearchReplaceAll() {
  const TSearchRequest& r = *lastSearch_;
  const int count = console_->Model().ReplaceAll(r.What, r.With, r.Options.MatchCase);
  if (count == 0) {
    TellNotFound();
    return;
  }
  Desktop().ShowStatus("Replaced " + std::to_string(count) + (count == 1 ? " occurrence" : " occurrences"),
                       5000);
}

void TMarlixWindow::TellNotFound() {
  QWidget* owner = this;
  if (replaceDialog_ && replaceDialog_->isVisible()) owner = replaceDialog_;
  else if (findDialog_ && findDialog_->isVisible()) owner = findDialog_;
  Desktop().MessageBox(HandleOf(owner), "Cannot find \"" + lastSearch_->What + "\".", "Find",
                       kMbIconInformation);
}

// Download, Applications and Memory Test.

bool TMarlixWindow::RunFileOpenDialog(std::array<char, 80>& buffer) {
  const QString pattern = QString::fromLocal8Bit(buffer.data());
  QFileDialog dialog(this, tr("File Open"), QDir::currentPath());
  dialog.setObjectName(QStringLiteral("FileOpenDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QString upper = pattern.toUpper();
  dialog.setNameFilters({pattern == upper ? pattern : pattern + QLatin1Char(' ') + upper, tr("All files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QByteArray path = QFile::encodeName(dialog.selectedFiles().constFirst());
  if (path.size() >= static_cast<qsizetype>(buffer.size())) {
    Desktop().MessageBox(HandleOf(this),
                         "The file name is longer than " + std::to_string(buffer.size() - 1) +
                             " characters:\n" + path.toStdString(),
                         "File Error", kMbIconExclamation);
    return false;
  }
  std::copy(path.begin(), path.end(), buffer.begin());
  buffer[static_cast<size_t>(path.size())] = '\0';
  return true;
}

void TMarlixWindow::RunDownload(std::FILE* file, const std::string& name) {
  downloading_ = true;
  UpdatePortButton();
  TDownloadDialog progress(this, TextOf(name), Ticks());
  DownloadObjectFile(HandleOf(this), file, CommId, &progress);
  downloading_ = false;
  UpdatePortButton();
}

namespace {

enum class IfCannotOpen { kTell, kStaySilent };

// Opens the object file of a download command without ever blocking on it. A file that is not
// a regular one is always told, since reading it could never give a download; one that cannot
// be opened at all is told unless the command stays silent about it.
FileHandle OpenForDownload(QWidget* owner, const std::string& name, const char* mode, IfCannotOpen cannotOpen) {
  OpenedObjectFile opened = OpenObjectFile(name, mode);
  if (opened.status == OpenedObjectFile::Status::kOpened) return std::move(opened.file);
  if (opened.status == OpenedObjectFile::Status::kNotRegularFile || cannotOpen == IfCannotOpen::kTell)
    Desktop().MessageBox(HandleOf(owner), UnableToOpenText(name, opened), "File Error", kMbIconExclamation);
  return nullptr;
}

}  // namespace

void TMarlixWindow::CMDownload() {
  static constexpr char kPattern[] = "*.obj";
  std::copy(std::begin(kPattern), std::end(kPattern), DownloadPath.begin());
  if (!RunFileOpenDialog(DownloadPath)) return;
  // A file that has vanished since it was chosen is not reported.
  const FileHandle file = OpenForDownload(this, DownloadPath.data(), "r", IfCannotOpen::kStaySilent);
  if (file) RunDownload(file.get(), DownloadPath.data());
}

void TMarlixWindow::CMApplication1() { DownloadAppFile(1); }
void TMarlixWindow::CMApplication2() { DownloadAppFile(2); }
void TMarlixWindow::CMApplication3() { DownloadAppFile(3); }
void TMarlixWindow::CMApplication4() { DownloadAppFile(4); }
void TMarlixWindow::CMApplication5() { DownloadAppFile(5); }
void TMarlixWindow::CMApplication6() { DownloadAppFile(6); }
void TMarlixWindow::CMApplication7() { DownloadAppFile(7); }
void TMarlixWindow::CMApplication8() { DownloadAppFile(8); }
void TMarlixWindow::CMApplication9() { DownloadAppFile(9); }
void TMarlixWindow::CMApplication10() { DownloadAppFile(10); }

void TMarlixWindow::DownloadAppFile(int n) {
  const std::string name = IniTable->Lookup("App" + std::to_string(n) + "FILE");
  const FileHandle file = OpenForDownload(this, name, "r", IfCannotOpen::kTell);
  if (file) RunDownload(file.get(), name);
}

void TMarlixWindow::CMDownloadProgram() {
  const std::string name = ObjectFileName(ProgramName.data());
  // Read and write, as the command always has: a write-protected object file is refused.
  const FileHandle file = OpenForDownload(this, name, "r+", IfCannotOpen::kTell);
  if (file) RunDownload(file.get(), name);
}

void TMarlixWindow::CMMemoryTest() { SelectBoardProgram(HandleOf(this), '8', CommId); }


}  // namespace marlix
