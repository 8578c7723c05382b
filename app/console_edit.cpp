#include "console_edit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <optional>

#include "paste_feed.h"
#include "qt_text.h"

namespace marlix {
namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEscape = 27;

// The character a key press makes, as the byte the board is sent; none for keys that only move
// the caret or work the menus.
std::optional<uint8_t> CharOf(const QKeyEvent& event) {
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  if (mods & (Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
  const int key = event.key();
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kEnter;
    case Qt::Key_Backspace: return kBackspace;
    case Qt::Key_Tab: return kTab;
    case Qt::Key_Escape: return kEscape;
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

// What the user does to the view itself: it must act on the text as it is now.
bool IsUserInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
      return true;
    case QEvent::MouseMove:
      return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default:
      return false;
  }
}

QString QStringOf(const std::u16string& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

TConsoleEdit::TConsoleEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("Console"));
  setProperty("controlId", kControlId);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setWordWrapMode(QTextOption::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The widget edits nothing itself: every key, paste and deletion goes through the model, and
  // the view is redrawn from the model's changes. The caret and the selection stay the user's.
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setUndoRedoEnabled(false);
  setAcceptDrops(false);
  setTabChangesFocus(false);
  setFocusPolicy(Qt::StrongFocus);
  document()->setDocumentMargin(6);

  // The selection shows as strongly when the focus is elsewhere (the Find dialog, a menu).
  QPalette pal = palette();
  for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
    pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
  setPalette(pal);

  UnshapedText();
  sinceCatchUp_.start();
  refresh_.setSingleShot(true);
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &TConsoleEdit::CatchUp);

  model_.OnChange([this](const TConsoleChange& change) { ApplyChange(change); });
  model_.OnSelection([this] { ShowSelection(); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TConsoleEdit::TakeSelection);
  connect(this, &QPlainTextEdit::selectionChanged, this, &TConsoleEdit::TakeSelection);
}

QString TConsoleEdit::DisplayedText() const { return toPlainText(); }

void TConsoleEdit::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) UnshapedText();
}

void TConsoleEdit::UnshapedText() {
  // The console shows Latin-1 text in one fixed-pitch font, where shaping (kerning, ligatures)
  // has nothing to do: without it, laying out and painting a screenful is several times cheaper.
  // The text takes the widget's font with that one difference.
  QFont font = document()->defaultFont();
  if (font.styleStrategy() & QFont::PreferNoShaping) return;
  font.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::PreferNoShaping));
  document()->setDefaultFont(font);
}

void TConsoleEdit::ApplyChange(const TConsoleChange& change) {
  if (held_) {
    stale_ = true;
    return;
  }
  ShowChange(change);
}

void TConsoleEdit::ShowChange(const TConsoleChange& change) {
  const TDisplayEdit edit = display_.Apply(change);
  applying_ = true;
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(edit.Start));
  cursor.setPosition(static_cast<int>(edit.End), QTextCursor::KeepAnchor);
  cursor.insertText(QStringOf(edit.Text));
  applying_ = false;
}

void TConsoleEdit::ShowSelection() {
  if (held_) {
    stale_ = true;
    return;
  }
  ShowSelectionNow();
}

void TConsoleEdit::HoldView() {
  held_ = true;
  // A flood keeps the event loop reading, and timers then wait for it to go idle: the view
  // catches up here once its period is over, and on the timer when reading stops short (under
  // a modal window).
  if (sinceCatchUp_.hasExpired(kRefreshMs)) CatchUp();
  if (!refresh_.isActive()) refresh_.start();
}

void TConsoleEdit::ReleaseView() {
  held_ = false;
  refresh_.stop();
  CatchUp();
}

void TConsoleEdit::CatchUp() {
  if (!stale_) return;
  stale_ = false;
  sinceCatchUp_.start();
  // Whatever the changes were, the view needs only the one that takes what it shows to the
  // model's text: the bytes between the common start and the common end.
  const std::string& shown = display_.Text();
  const std::string& text = model_.Text();
  const size_t common = std::min(shown.size(), text.size());
  size_t start = 0;
  while (start < common && shown[start] == text[start]) ++start;
  size_t tail = 0;
  while (tail < common - start && shown[shown.size() - 1 - tail] == text[text.size() - 1 - tail]) ++tail;
  if (start < shown.size() - tail || start < text.size() - tail)
    ShowChange(TConsoleChange{start, shown.size() - tail, text.substr(start, text.size() - tail - start)});
  ShowSelectionNow();
}

bool TConsoleEdit::event(QEvent* event) {
  if (IsUserInput(event)) CatchUp();
  return QPlainTextEdit::event(event);
}

bool TConsoleEdit::viewportEvent(QEvent* event) {
  if (IsUserInput(event)) CatchUp();
  return QPlainTextEdit::viewportEvent(event);
}

void TConsoleEdit::ShowSelectionNow() {
  const std::string& text = model_.Text();
  const int anchor = static_cast<int>(DisplayPos(text, model_.Anchor()));
  const int caret = static_cast<int>(DisplayPos(text, model_.Caret()));
  // A caret at the end (where receptions leave it) is shown by scrolling to the bottom first:
  // making it visible from the old scroll position would lay out every line between there and
  // the end, most of which a flood scrolls past unseen.
  if (caret == document()->characterCount() - 1) ScrollToEnd();
  QTextCursor cursor = textCursor();
  if (cursor.anchor() == anchor && cursor.position() == caret) {
    ensureCursorVisible();
    return;
  }
  cursor.setPosition(anchor);
  cursor.setPosition(caret, QTextCursor::KeepAnchor);
  applying_ = true;
  setTextCursor(cursor);
  applying_ = false;
}

void TConsoleEdit::ScrollToEnd() {
  QScrollBar* bar = verticalScrollBar();
  if (bar->value() == bar->maximum()) return;
  // While the viewport shows, scrolling works out how far the picture moves by laying out
  // every line scrolled past; without updates it only sets the top line, and the whole
  // viewport, new in any case, is painted once.
  viewport()->setUpdatesEnabled(false);
  bar->setValue(bar->maximum());
  viewport()->setUpdatesEnabled(true);
}

void TConsoleEdit::TakeSelection() {
  if (applying_) return;
  const QTextCursor cursor = textCursor();
  const std::string& text = model_.Text();
  const size_t anchor = BytePos(text, static_cast<size_t>(cursor.anchor()));
  const size_t caret = BytePos(text, static_cast<size_t>(cursor.position()));
  if (anchor != model_.Anchor() || caret != model_.Caret()) model_.SetSelection(anchor, caret);
}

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
  } else if (const std::optional<uint8_t> code = CharOf(*event)) {
    if (!typingHeld_) {
      WMChar(*code, key);
    } else if (*code == kEscape) {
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
