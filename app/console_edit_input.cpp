// The console's input: keys, the clipboard and the context menu. What is typed goes to the
// window as a TTypedCharEvent; nothing here writes to the line.

#include "console_edit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <optional>

#include "paste_feed.h"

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

void TConsoleEdit::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  if (key == Qt::Key_Delete && mods == Qt::ShiftModifier) {
    Cut();
  } else if ((key == Qt::Key_Insert && mods == Qt::ControlModifier) || (key == Qt::Key_C && mods == ctrlShift)) {
    Copy();
  } else if ((key == Qt::Key_Insert && mods == Qt::ShiftModifier) || (key == Qt::Key_V && mods == ctrlShift)) {
    Paste();
  } else if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
    // The Delete command: only a selection goes, so that a stray key never eats what came.
    DeleteSelection();
  } else if (key == Qt::Key_End && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
    // Back to the input line: the caret to the end of the text, the view along with it (the
    // hex rows' end too).
    Model().CaretToEnd();
    if (ShowsHex()) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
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
    // Caret keys, selection and scrolling; nothing else changes here.
    TConsoleView::keyPressEvent(event);
    return;
  }
  event->accept();
}

void TConsoleEdit::Cut() {
  if (!HasShownSelection()) return;
  Copy();
  // The hex rows are what went on the line: they are copied, never cut.
  if (!ShowsHex()) Model().DeleteSelection();
}

void TConsoleEdit::Copy() {
  if (!HasShownSelection()) return;
  // What the selection shows, as it shows.
  QGuiApplication::clipboard()->setText(SelectedText());
}

void TConsoleEdit::Paste() { PasteText(QGuiApplication::clipboard()->text()); }

void TConsoleEdit::PasteText(const QString& text) {
  const std::string bytes = PasteBytes(text.toStdU16String());
  if (!bytes.empty()) emit Pasted(bytes);
}

void TConsoleEdit::DeleteSelection() {
  if (!ShowsHex()) Model().DeleteSelection();
}

void TConsoleEdit::Clear() { Model().Clear(); }

void TConsoleEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const bool selected = HasShownSelection();
  menu.addAction(tr("Cut\tShift+Del"), this, &TConsoleEdit::Cut)->setEnabled(selected && !ShowsHex());
  menu.addAction(tr("Copy\tCtrl+Ins"), this, &TConsoleEdit::Copy)->setEnabled(selected);
  menu.addAction(tr("Paste\tShift+Ins"), this, &TConsoleEdit::Paste)
      ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
  menu.addAction(tr("Delete\tDel"), this, &TConsoleEdit::DeleteSelection)->setEnabled(selected && !ShowsHex());
  menu.addSeparator();
  menu.addAction(tr("Clear"), this, &TConsoleEdit::Clear)->setEnabled(Model().Length() > 0);
  menu.addSeparator();
  menu.addAction(tr("Log to file..."), this, &TConsoleEdit::LogToFileRequested)->setEnabled(!logging_);
  menu.addAction(tr("Stop logging"), this, &TConsoleEdit::StopLoggingRequested)->setEnabled(logging_);
  menu.exec(event->globalPos());
}

}  // namespace marlix
