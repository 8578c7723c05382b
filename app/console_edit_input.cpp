// The console's input: keys, the clipboard and the context menu. What is typed goes to the
// window as a TTypedCharEvent; nothing here writes to the line.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <optional>
#include <string>
#include <vector>

#include "console_edit.h"
#include "console_model.h"
#include "paste_feed.h"
#include "qt_text.h"

namespace marlix {
namespace {

// The character a key press makes, as the byte the board is sent; none for keys that only move
// the caret or work the menus.
std::optional<uint8_t> CharOf(const QKeyEvent& event) {
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  if (mods & (Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
  const int key = event.key();
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TConsoleModel::kEnter;
    case Qt::Key_Backspace: return TConsoleModel::kBackspace;
    case Qt::Key_Tab: return TConsoleModel::kTab;
    case Qt::Key_Escape: return TConsoleModel::kEscape;
    default: break;
  }
  if (mods & Qt::ControlModifier) {
    // Ctrl with @, a letter, [, \, ], ^ or _ makes the control code 0 to 31.
    if (key >= Qt::Key_At && key <= Qt::Key_Underscore) return static_cast<uint8_t>(key - Qt::Key_At);
    return std::nullopt;
  }
  const QString text = event.text();
  if (text.size() != 1) return std::nullopt;
  const char16_t c = text.front().unicode();
  if (c < 0x20 || c == 0x7F || c > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(c);
}

}  // namespace

void TConsoleEdit::WMChar(uint8_t code, int key) {
  model_.TypeChar(code);
  // Posted, not sent: the byte goes out once this key has been dealt with.
  if (QWidget* window = parentWidget()) QCoreApplication::postEvent(window, new TTypedCharEvent(code, key));
}

void TConsoleEdit::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (key == Qt::Key_Delete && mods == Qt::ShiftModifier) {
    Cut();
  } else if (key == Qt::Key_Insert && mods == Qt::ControlModifier) {
    Copy();
  } else if (key == Qt::Key_Insert && mods == Qt::ShiftModifier) {
    Paste();
  } else if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
    model_.DeleteForward();
  } else if (key == Qt::Key_End && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
    // Back to the input line: the caret to the end of the text, the view along with it.
    model_.CaretToEnd();
  } else if (const std::optional<uint8_t> code = CharOf(*event)) {
    if (!typingHeld_) {
      WMChar(*code, key);
    } else if (*code == TConsoleModel::kEscape) {
      emit PasteCancelRequested();
    } else {
      heldTyping_.push_back(static_cast<char>(*code));
      heldKeys_.push_back(key);
    }
  } else {
    // Caret keys and selection; the widget is read-only, so nothing else changes here.
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  event->accept();
}

void TConsoleEdit::Cut() {
  if (!model_.HasSelection()) return;
  Copy();
  model_.DeleteSelection();
}

void TConsoleEdit::Copy() {
  if (!model_.HasSelection()) return;
  const std::string plain = PlainText(model_.SelectedBytes());
  QGuiApplication::clipboard()->setText(FromLatin1(plain));
}

void TConsoleEdit::Paste() {
  const std::string bytes = PasteBytes(QGuiApplication::clipboard()->text().toStdU16String());
  if (!bytes.empty()) emit Pasted(bytes);
}

void TConsoleEdit::HoldTyping(bool on) {
  typingHeld_ = on;
  if (on) return;
  std::string codes;
  std::vector<int> keys;
  codes.swap(heldTyping_);
  keys.swap(heldKeys_);
  for (size_t i = 0; i < codes.size(); ++i) WMChar(static_cast<uint8_t>(codes[i]), keys[i]);
}

void TConsoleEdit::DeleteSelection() { model_.DeleteSelection(); }

void TConsoleEdit::Clear() { model_.Clear(); }

QMimeData* TConsoleEdit::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  const std::string plain = PlainText(model_.SelectedBytes());
  data->setText(FromLatin1(plain));
  return data;
}

void TConsoleEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const bool selected = model_.HasSelection();
  menu.addAction(tr("Cut\tShift+Del"), this, &TConsoleEdit::Cut)->setEnabled(selected);
  menu.addAction(tr("Copy\tCtrl+Ins"), this, &TConsoleEdit::Copy)->setEnabled(selected);
  menu.addAction(tr("Paste\tShift+Ins"), this, &TConsoleEdit::Paste)
      ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
  menu.addAction(tr("Delete\tDel"), this, &TConsoleEdit::DeleteSelection)->setEnabled(selected);
  menu.addSeparator();
  menu.addAction(tr("Clear"), this, &TConsoleEdit::Clear)->setEnabled(model_.Length() > 0);
  menu.addSeparator();
  menu.addAction(tr("Log to file..."), this, &TConsoleEdit::LogToFileRequested)->setEnabled(!logging_);
  menu.addAction(tr("Stop logging"), this, &TConsoleEdit::StopLoggingRequested)->setEnabled(logging_);
  menu.exec(event->globalPos());
}

}  // namespace marlix
