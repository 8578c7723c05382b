#include "console_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <span>
#include <string>

#include "board_line.h"
#include "console_edit.h"
#include "console_model.h"
#include "desktop_services.h"
#include "file_chooser.h"
#include "qt_desktop.h"
#include "send_watch.h"

namespace marlix {
namespace {

constexpr unsigned kMbIconInformation = 0x40;

}  // namespace

TConsoleCommands::TConsoleCommands(QWidget& window, TBoardLine& line, TSendWatch& sendWatch, TFileChooser& chooser,
                                   QLabel* logLabel)
    : window_(window), line_(line), sendWatch_(sendWatch), chooser_(chooser), logLabel_(logLabel) {
  connect(&sendWatch_, &TSendWatch::Moved, this, &TConsoleCommands::FeedPaste);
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

void TConsoleCommands::WMTypedChar(uint8_t code) {
  // Written whatever the device's state: with no line open the write fails unnoticed, and no
  // echo of it will come to be dropped. A line that takes nothing keeps it queued; a full queue
  // refuses it, which the send watch tells.
  if (line_.Write(std::span<const uint8_t>(&code, 1)) < 0) {
    if (console_) console_->Model().SetEchoPending(0);
  } else if (console_) {
    console_->Model().Sent(std::span<const uint8_t>(&code, 1));
  }
  log_.Typed(code);
  if (console_) console_->Model().CaretToEnd();
}

// Paste: the clipboard's text goes to the board as if typed, and shows as the board echoes it.

std::string TConsoleCommands::PasteProgressText(size_t sent, size_t total) {
  return "Pasting " + std::to_string(sent) + " of " + std::to_string(total) + " bytes (Esc cancels)";
}

void TConsoleCommands::PasteToLine(const std::string& bytes) {
  paste_.Add(bytes);
  // What is typed from now on goes behind the paste, not into the middle of it.
  if (console_) console_->HoldTyping(true);
  FeedPaste();
}

void TConsoleCommands::FeedPaste() {
  if (feeding_ || !paste_.Active()) return;
  feeding_ = true;
  const bool fed = paste_.Feed(line_, [this](std::span<const uint8_t> sent) {
    if (console_) console_->Model().Sent(sent);
  });
  feeding_ = false;
  if (!fed) {
    const std::string told = "Paste stopped after " + std::to_string(paste_.Sent()) + " of " +
                             std::to_string(paste_.Total()) + " bytes: " +
                             (line_.ReadyFd() < 0 ? "the line is not open" : "the line failed");
    EndPaste();
    Desktop().ShowStatus(told, 8000);
    return;
  }
  if (paste_.Active()) ShowPasteProgress();
  else EndPaste();
}

void TConsoleCommands::ShowPasteProgress() {
  if (paste_.Total() < kPasteProgressMin) return;
  const std::string text = PasteProgressText(paste_.Sent(), paste_.Total());
  if (text == pasteStatus_) return;
  pasteStatus_ = text;
  Desktop().ShowStatus(text, kStatusUntilCleared);
}

void TConsoleCommands::EndPaste() {
  paste_.Cancel();
  if (!pasteStatus_.empty()) {
    Desktop().ClearStatus(pasteStatus_);
    pasteStatus_.clear();
  }
  if (console_ && console_->TypingHeld()) console_->HoldTyping(false);
}

void TConsoleCommands::CancelPaste() {
  if (!paste_.Active()) return;
  const std::string told = "Paste cancelled after " + std::to_string(paste_.Sent()) + " of " +
                           std::to_string(paste_.Total()) + " bytes";
  EndPaste();
  Desktop().ShowStatus(told, 5000);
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
