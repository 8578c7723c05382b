#include "console_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "board_line.h"
#include "console_edit.h"
#include "console_model.h"
#include "desktop_services.h"
#include "file_chooser.h"
#include "paste_feed.h"
#include "qt_desktop.h"
#include "send_progress.h"
#include "send_watch.h"
#include "user_file.h"

namespace marlix {
namespace {

constexpr unsigned kMbIconInformation = 0x40;

}  // namespace

TConsoleCommands::TConsoleCommands(QWidget& window, TBoardLine& line, TSendWatch& sendWatch, TFileChooser& chooser,
                                   QLabel* logLabel)
    : window_(window), line_(line), sendWatch_(sendWatch), chooser_(chooser), logLabel_(logLabel) {
  connect(&sendWatch_, &TSendWatch::Moved, this, &TConsoleCommands::FeedPaste);
  delayTimer_.setSingleShot(true);
  delayTimer_.setTimerType(Qt::PreciseTimer);
  connect(&delayTimer_, &QTimer::timeout, this, &TConsoleCommands::FeedPaste);
  askOptions_ = AskSendOptions;
  paste_.OnSent([this](std::string_view bytes) {
    if (console_) console_->Model().Sent(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EchoSent(bytes);
  });
  // A write fails inside the console's read: the user is told once that read is over.
  log_.OnFailure([this] { QTimer::singleShot(0, this, &TConsoleCommands::LogFailed); });
}

void TConsoleCommands::Attach(TConsoleEdit* console) {
  console_ = console;
  connect(console_, &TConsoleEdit::Pasted, this, &TConsoleCommands::PasteToLine);
  connect(console_, &TConsoleEdit::PasteCancelRequested, this, &TConsoleCommands::CancelPaste);
  connect(console_, &TConsoleEdit::LogToFileRequested, this, &TConsoleCommands::ChooseLog);
  connect(console_, &TConsoleEdit::StopLoggingRequested, this, &TConsoleCommands::StopLog);
}

void TConsoleCommands::CutToClipboard() { console_->Cut(); }
void TConsoleCommands::CopyToClipboard() { console_->Copy(); }
void TConsoleCommands::PasteClipboard() { console_->Paste(); }
void TConsoleCommands::DeleteSelection() { console_->DeleteSelection(); }
void TConsoleCommands::ClearConsole() { console_->Clear(); }
void TConsoleCommands::OpenFind() { OpenSearch(TSearchDialog::Mode::Find); }
void TConsoleCommands::OpenReplace() { OpenSearch(TSearchDialog::Mode::Replace); }
void TConsoleCommands::FindNext() { SearchNext(false); }

void TConsoleCommands::HideSearch() {
  if (findDialog_) findDialog_->hide();
  if (replaceDialog_) replaceDialog_->hide();
}

std::string TConsoleCommands::NotSentText(const std::string& port) {
  return "Disconnected: " + port + ": typed keys are not sent (Ctrl+Shift+D connects)";
}

void TConsoleCommands::WMTypedChar(uint8_t code) {
  const TLineStatus& status = line_.Status();
  if (status.Disconnected) {
    // The user let the line go: keys stay here, and the status line says so once for each
    // time the line was let go.
    if (status.Disconnects != notSentTold_) {
      notSentTold_ = status.Disconnects;
      Desktop().ShowStatus(NotSentText(status.Port), 8000);
    }
    // No echo of it will come, so the board's next byte is not taken for one.
    if (console_) {
      console_->Model().SetEchoPending(0);
      console_->Model().CaretToEnd();
    }
    return;
  }
  // Written whatever the device's state: with no line open the write fails unnoticed, and no
  // echo of it will come to be dropped. A line that takes nothing keeps it queued; a full queue
  // refuses it, which the send watch tells.
  const std::string_view bytes = code == TConsoleModel::kEnter
                                     ? LineEndBytes(lineEnd_)
                                     : std::string_view(reinterpret_cast<const char*>(&code), 1);
  if (line_.Write(bytes) < 0) {
    if (console_) console_->Model().SetEchoPending(0);
  } else if (console_) {
    console_->Model().Sent(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  log_.Typed(code);
  if (console_) console_->Model().CaretToEnd();
}

void TConsoleCommands::SetTerminal(TLineEnd lineEnd, bool localEcho) {
  lineEnd_ = lineEnd;
  localEcho_ = localEcho;
  if (console_) console_->Model().SetLocalEcho(localEcho);
}

void TConsoleCommands::EchoSent(std::string_view bytes) {
  if (!localEcho_ || !console_) return;
  // The console shows a line end as CR LF (a lone CR would have the next line written over
  // it); the LF that completes a CR shown so, in this write or the next, is left out.
  std::string shown;
  shown.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    if (c == '\r') shown += "\r\n";
    else if (c != '\n') shown.push_back(c);
    else if (!echoCr_) shown += "\r\n";
    echoCr_ = c == '\r';
  }
  TConsoleModel& model = console_->Model();
  for (size_t at = 0; at < shown.size(); at += TConsoleModel::kMaxReception)
    model.ShowLocally(std::string_view(shown).substr(at, TConsoleModel::kMaxReception));
}

// Paste: the clipboard's text goes to the board as if typed, and shows as the board echoes it.

std::string TConsoleCommands::PasteProgressText(size_t sent, size_t total) {
  return "Pasting " + std::to_string(sent) + " of " + std::to_string(total) + " bytes (Esc cancels)";
}

std::string TConsoleCommands::BusyText(const std::string& reason, const std::string& what) {
  return "The line is busy: " + reason + "; " + what + " was not sent";
}

void TConsoleCommands::PasteToLine(const std::string& bytes) {
  // An instrument or a download talks with the board: not a byte of the paste goes between.
  if (const std::string busy = lineBusy_ ? lineBusy_() : std::string(); !busy.empty()) {
    Desktop().ShowStatus(BusyText(busy, "the paste"), 8000);
    return;
  }
  if (paste_.SendingFile() && paste_.Active()) {
    Desktop().ShowStatus("Paste not sent: " + paste_.Name() + " is being sent", 5000);
    return;
  }
  paste_.Add(WithLineEnds(bytes, LineEndBytes(lineEnd_)));
  // What is typed from now on goes behind the paste, not into the middle of it.
  if (console_) console_->HoldTyping(true);
  FeedPaste();
}

void TConsoleCommands::FeedPaste() {
  if (feeding_ || !paste_.Active()) return;
  feeding_ = true;
  const bool fed = paste_.Feed(line_);
  feeding_ = false;
  if (!fed) {
    const bool file = paste_.SendingFile();
    const std::string reason = paste_.Failure() == "the line failed" || paste_.Failure() == "the line is not open"
                                   ? (line_.ReadyFd() < 0 ? "the line is not open" : "the line failed")
                                   : paste_.Failure();
    const std::string told = (file ? "Sending " + paste_.Name() + " stopped after " + std::to_string(paste_.Sent()) + " bytes: "
                                   : "Paste stopped after " + std::to_string(paste_.Sent()) + " of " +
                                         std::to_string(paste_.Total().value_or(0)) + " bytes: ") +
                             reason;
    EndPaste();
    if (file) SendFailed(told);
    else Desktop().ShowStatus(told, 8000);
    return;
  }
  if (paste_.Active()) {
    ShowPasteProgress();
    WaitForSend();
    return;
  }
  const bool file = paste_.SendingFile();
  const std::string done = file ? "Sent " + paste_.Name() + ": " + std::to_string(paste_.Sent()) + " bytes" : std::string();
  EndPaste();
  if (file) Desktop().ShowStatus(done, 8000);
}

void TConsoleCommands::WaitForSend() {
  delayTimer_.stop();
  if (sourceNotifier_) sourceNotifier_->setEnabled(false);
  switch (paste_.Waits()) {
    case TSendWait::Delay: {
      // What is left of the delay, to the millisecond; one longer than a timer can hold is
      // waited out a timer's longest at a time.
      const int64_t left = std::clamp<int64_t>(paste_.DueMs() - paste_.NowMs(), 0, std::numeric_limits<int>::max());
      delayTimer_.start(static_cast<int>(left));
      break;
    }
    case TSendWait::Source:
      if (!sourceNotifier_ || sourceNotifier_->socket() != paste_.SourceFd()) {
        sourceNotifier_ = std::make_unique<QSocketNotifier>(paste_.SourceFd(), QSocketNotifier::Read);
        connect(sourceNotifier_.get(), &QSocketNotifier::activated, this, &TConsoleCommands::FeedPaste);
      }
      sourceNotifier_->setEnabled(true);
      break;
    case TSendWait::Line:  // the send watch tells when the line moves
    case TSendWait::None:
      break;
  }
}

void TConsoleCommands::ShowPasteProgress() {
  const uint64_t sent = paste_.Sent();
  const std::optional<uint64_t> total = paste_.Total();
  if (!paste_.SendingFile() && total && *total >= kPasteProgressMin) {
    const std::string text = PasteProgressText(sent, *total);
    if (text != pasteStatus_) {
      pasteStatus_ = text;
      Desktop().ShowStatus(text, kStatusUntilCleared);
    }
  }
  // The send window: for a file always, for a paste that takes the line more than a second.
  if (!progress_) {
    bool show = paste_.SendingFile();
    TCommSettings settings;
    if (!show && total && line_.CurrentSettings(settings) && settings.BaudRate > 0)
      show = *total * settings.HalfBitsPerCharacter() > uint64_t{2} * settings.BaudRate;
    if (!show) return;
    progress_ = new TSendProgress(&window_);
    connect(progress_, &TSendProgress::CancelRequested, this, &TConsoleCommands::CancelPaste);
    progress_->Begin(paste_.SendingFile() ? QString::fromStdString(paste_.Name()) : QObject::tr("Paste"));
  }
  const uint32_t ticks = line_.Clock().Now() - paste_.StartTick();
  const double rate = ticks > 0 ? static_cast<double>(sent) * kTickHz / ticks : -1.0;
  progress_->Update(sent, total, rate);
}

void TConsoleCommands::EndPaste() {
  // The watch of the file goes before the file is closed.
  sourceNotifier_.reset();
  paste_.Cancel();
  delayTimer_.stop();
  echoCr_ = false;
  if (progress_) {
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  if (!pasteStatus_.empty()) {
    Desktop().ClearStatus(pasteStatus_);
    pasteStatus_.clear();
  }
  if (console_ && console_->TypingHeld()) console_->HoldTyping(false);
}

void TConsoleCommands::CancelPaste() {
  if (!paste_.Active()) return;
  const std::string told = paste_.SendingFile()
                               ? "Sending " + paste_.Name() + " cancelled after " + std::to_string(paste_.Sent()) + " bytes"
                               : "Paste cancelled after " + std::to_string(paste_.Sent()) + " of " +
                                     std::to_string(paste_.Total().value_or(0)) + " bytes";
  EndPaste();
  Desktop().ShowStatus(told, 5000);
}

// Send File: a file's bytes, raw unless asked otherwise, through the paste's sender.

void TConsoleCommands::ChooseSendFile() {
  if (const std::string busy = lineBusy_ ? lineBusy_() : std::string(); !busy.empty()) {
    Desktop().ShowStatus("The line is busy: " + busy + "; no file is sent now", 8000);
    return;
  }
  TFileQuestion question;
  question.Title = QObject::tr("Send File");
  question.Start = QDir::currentPath();
  question.Name = QStringLiteral("SendFileDialog");
  question.Filters = {QObject::tr("All files (*)")};
  const std::optional<TChosenFile> chosen = chooser_.ChooseOpen(&window_, question);
  if (!chosen) return;
  const std::optional<TSendOptions> options = askOptions_ ? askOptions_(&window_, sendOptions_) : sendOptions_;
  if (!options) return;
  sendOptions_ = *options;
  StartSendFile(QFile::encodeName(chosen->Path).toStdString(), *options);
}

void TConsoleCommands::SendFailed(const std::string& told) {
  Desktop().MessageBox(HandleOf(&window_), told + ".", "Send File", kMbIconExclamation);
}

bool TConsoleCommands::StartSendFile(const std::string& path, const TSendOptions& options) {
  if (const std::string busy = lineBusy_ ? lineBusy_() : std::string(); !busy.empty()) {
    Desktop().ShowStatus(BusyText(busy, path), 8000);
    return false;
  }
  if (paste_.Active()) {
    SendFailed("Cannot send " + path + ": " +
               (paste_.SendingFile() ? paste_.Name() + " is still being sent" : std::string("a paste is still being sent")));
    return false;
  }
  TCommOutState state;
  if (!line_.OutState(state)) {
    SendFailed("Cannot send " + path + ": the line is not open");
    return false;
  }
  // A FIFO is read as it comes, without waiting on it; a device or a directory is never opened,
  // since opening a device alone can act on it.
  UniqueFd fd;
  std::optional<uint64_t> size;
  const char* kind = NotRegularKind(path);
  if (kind && std::string_view(kind) == "a FIFO") {
    fd.Reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
      SendFailed("Cannot send " + path + ": " + std::strerror(errno));
      return false;
    }
  } else if (kind) {
    SendFailed("Cannot send " + path + ": it is " + kind + ", not a file");
    return false;
  } else {
    TUserFile file = OpenRegularFile(path, O_RDONLY);
    if (!file.Ok()) {
      SendFailed("Cannot send " + path + ": " + file.Reason());
      return false;
    }
    struct stat st {};
    if (fstat(file.Fd.Get(), &st) == 0) size = static_cast<uint64_t>(st.st_size);
    fd = std::move(file.Fd);
  }
  paste_.SendFrom(std::move(fd), size, path, options);
  if (console_) console_->HoldTyping(true);
  ShowPasteProgress();
  FeedPaste();
  return true;
}

// The session log.

void TConsoleCommands::ChooseLog() {
  TFileQuestion question;
  question.Title = QObject::tr("Log to File");
  question.Start = QDir::currentPath();
  question.Name = QStringLiteral("LogFileDialog");
  const QString text = QObject::tr("Text: the console's lines, each with its time (*)");
  const QString raw = QObject::tr("Raw: every byte exactly as received (*)");
  question.Filters = {text, raw};
  // An existing log is appended to, never replaced.
  question.ConfirmReplace = false;
  const std::optional<TChosenFile> chosen = chooser_.ChooseSave(&window_, question);
  if (!chosen) return;
  const std::string path = QFile::encodeName(chosen->Path).toStdString();
  StartLog(path, question.Filters.value(chosen->Filter) == raw ? TLogForm::Raw : TLogForm::Text);
}

bool TConsoleCommands::StartLog(const std::string& path, TLogForm form) {
  const TSessionLog::TOpened opened = log_.Open(path, form);
  ShowLogging();
  if (!opened.Ok) {
    Desktop().MessageBox(HandleOf(&window_), "Cannot log to " + path + ": " + opened.Reason + ".", "Log to File",
                         kMbIconExclamation);
    return false;
  }
  logWatch_.Watch(path);
  if (opened.Appended) Desktop().ShowStatus("The log goes on at the end of the existing " + path, 8000);
  return true;
}

void TConsoleCommands::StopLog() {
  log_.Close();
  ShowLogging();
}

void TConsoleCommands::LogFailed() {
  const std::string failure = log_.TakeFailure();
  ShowLogging();
  if (failure.empty()) return;
  Desktop().MessageBox(HandleOf(&window_), "Logging stopped: the log could not be written.\n" + failure, "Log to File",
                       kMbIconExclamation);
}

void TConsoleCommands::ShowLogging() {
  const bool on = log_.IsOpen();
  if (!on) logWatch_.Stop();
  if (console_) console_->SetLogging(on);
  if (on) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(log_.Path()));
    logLabel_->setText(QObject::tr("Logging to %1").arg(QFileInfo(path).fileName()));
    logLabel_->setToolTip(path);
  }
  logLabel_->setVisible(on);
}

QString TConsoleCommands::LogStatusText() const { return logLabel_->isHidden() ? QString() : logLabel_->text(); }

void TConsoleCommands::OpenSearch(TSearchDialog::Mode mode) {
  const bool finding = mode == TSearchDialog::Mode::Find;
  QPointer<TSearchDialog>& dialog = finding ? findDialog_ : replaceDialog_;
  QPointer<TSearchDialog>& other = finding ? replaceDialog_ : findDialog_;
  if (other) other->hide();
  if (!dialog) {
    dialog = new TSearchDialog(mode, &window_);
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

void TConsoleCommands::SearchNext(bool replace) {
  if (!lastSearch_ || lastSearch_->What.empty()) {
    OpenSearch(TSearchDialog::Mode::Find);
    return;
  }
  TConsoleModel& model = console_->Model();
  const TSearchRequest& r = *lastSearch_;
  const bool found = replace ? model.ReplaceNext(r.What, r.With, r.Options) : model.Find(r.What, r.Options);
  if (!found) TellNotFound();
}

void TConsoleCommands::SearchReplaceAll() {
  const TSearchRequest& r = *lastSearch_;
  const int count = console_->Model().ReplaceAll(r.What, r.With, r.Options.MatchCase);
  if (count == 0) {
    TellNotFound();
    return;
  }
  Desktop().ShowStatus("Replaced " + std::to_string(count) + (count == 1 ? " occurrence" : " occurrences"),
                       5000);
}

void TConsoleCommands::TellNotFound() {
  QWidget* owner = &window_;
  if (replaceDialog_ && replaceDialog_->isVisible()) owner = replaceDialog_;
  else if (findDialog_ && findDialog_->isVisible()) owner = findDialog_;
  Desktop().MessageBox(HandleOf(owner), "Cannot find \"" + lastSearch_->What + "\".", "Find",
                       kMbIconInformation);
}

}  // namespace marlix
