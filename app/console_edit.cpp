#include "console_edit.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QToolButton>
#include <algorithm>
#include <optional>

#include "console_layout.h"
#include "qt_text.h"

namespace marlix {
namespace {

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
  auto* text = new QTextDocument(this);
  text->setDocumentLayout(new TConsoleLayout(text));
  setDocument(text);
  setObjectName(QStringLiteral("Console"));
  setProperty("controlId", kControlId);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setWordWrapMode(QTextOption::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* scrollStyle = new TConsoleScrollStyle;
  scrollStyle->setParent(this);
  verticalScrollBar()->setStyle(scrollStyle);
  horizontalScrollBar()->setStyle(scrollStyle);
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
  steady_.start();
  frameClock_ = [this] { return steady_.elapsed(); };
  caughtUpAt_ = frameClock_();
  refresh_.setSingleShot(true);
  refresh_.setTimerType(Qt::PreciseTimer);
  connect(&refresh_, &QTimer::timeout, this, [this] {
    // The frame is over by the clock the view paces itself by, not merely by the timer.
    const qint64 since = frameClock_() - caughtUpAt_;
    if (since >= kFrameMs) {
      CatchUp();
    } else {
      refresh_.start(static_cast<int>(kFrameMs - since));
    }
  });

  moreBelow_ = new QToolButton(viewport());
  moreBelow_->setObjectName(QStringLiteral("MoreBelow"));
  moreBelow_->setText(tr("New text below"));
  moreBelow_->setToolTip(tr("Scroll to the end (End)"));
  moreBelow_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  moreBelow_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  moreBelow_->setFocusPolicy(Qt::NoFocus);
  moreBelow_->setCursor(Qt::ArrowCursor);
  moreBelow_->hide();
  connect(moreBelow_, &QToolButton::clicked, this, [this] {
    CatchUp();
    ScrollToEnd();
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TConsoleEdit::UpdateMoreBelow);
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TConsoleEdit::UpdateMoreBelow);

  model_.OnChange([this](const TConsoleChange& change) { ApplyChange(change); });
  model_.OnSelection([this](TSelectionCause cause) { ShowSelection(cause); });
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
  if (!held_) {
    ShowChange(change);
    return;
  }
  stale_ = true;
  if (compare_) return;
  if (!pending_.empty()) {
    TConsoleChange& last = pending_.back();
    if (last.Start == last.End && change.Start == change.End && change.Start == last.Start + last.Bytes.size()) {
      last.Bytes += change.Bytes;
      return;
    }
  }
  if (pending_.size() >= kMaxPending) {
    pending_.clear();
    compare_ = true;
    return;
  }
  pending_.push_back(change);
}

bool TConsoleEdit::FollowsEnd() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() == bar->maximum();
}

void TConsoleEdit::ShowChange(const TConsoleChange& change) {
  const bool follow = FollowsEnd();
  const size_t top = follow ? 0 : static_cast<size_t>(firstVisibleBlock().position());
  const bool appended = change.Start == display_.Text().size() && change.End == change.Start && !change.Bytes.empty();
  const TDisplayEdit edit = display_.Apply(change);
  if (change.Start < anchorShown_.Byte) anchorShown_ = {};
  if (change.Start < caretShown_.Byte) caretShown_ = {};
  applying_ = true;
  QTextCursor cursor(document());
  cursor.setPosition(static_cast<int>(edit.Start));
  cursor.setPosition(static_cast<int>(edit.End), QTextCursor::KeepAnchor);
  cursor.insertText(QStringOf(edit.Text));
  applying_ = false;
  if (follow) {
    ScrollToEnd();
    return;
  }
  KeepTop(top, edit);
  if (appended && moreBelow_->isHidden()) {
    moreBelow_->show();
    PlaceMoreBelow();
  }
}

void TConsoleEdit::KeepTop(size_t top, const TDisplayEdit& edit) {
  if (edit.Start >= top) return;
  // A change above the view (trimming) moves the line at the top; the view goes with it, to the
  // start of the text if that line itself was trimmed away.
  const size_t moved = edit.End <= top ? top - (edit.End - edit.Start) + edit.Text.size() : edit.Start;
  const int line = document()->findBlock(static_cast<int>(moved)).blockNumber();
  QScrollBar* bar = verticalScrollBar();
  if (bar->value() == line) return;
  viewport()->setUpdatesEnabled(false);
  bar->setValue(line);
  viewport()->setUpdatesEnabled(true);
}

void TConsoleEdit::ShowSelection(TSelectionCause cause) {
  if (held_) {
    stale_ = true;
    if (cause == TSelectionCause::Edit) reveal_ = true;
    return;
  }
  ShowSelectionNow(cause);
}

void TConsoleEdit::SetFrameClock(FrameClock clock) {
  frameClock_ = std::move(clock);
  caughtUpAt_ = frameClock_() - kFrameMs;
}

void TConsoleEdit::HoldView() { held_ = true; }

void TConsoleEdit::ShowAtDisplayRate() {
  if (!stale_) {
    // Nothing came that the view has still to show.
    if (!refresh_.isActive()) held_ = false;
    return;
  }
  // A flood keeps the event loop reading, and timers then wait for it to go idle: the view
  // catches up here once its frame is over, and on the timer when the line falls quiet first.
  const qint64 since = frameClock_() - caughtUpAt_;
  if (since >= kFrameMs) {
    CatchUp();
    return;
  }
  if (!refresh_.isActive()) refresh_.start(static_cast<int>(kFrameMs - since));
}

void TConsoleEdit::CatchUp() {
  // From here on the view follows every change again, until the next reception.
  held_ = false;
  refresh_.stop();
  if (!stale_) return;
  stale_ = false;
  ++viewUpdates_;
  caughtUpAt_ = frameClock_();
  if (compare_) {
    // Too many changes to replay: the view needs only the one that takes what it shows to the
    // model's text, the bytes between the common start and the common end.
    compare_ = false;
    const std::string& shown = display_.Text();
    const std::string& text = model_.Text();
    const size_t common = std::min(shown.size(), text.size());
    size_t start = 0;
    while (start < common && shown[start] == text[start]) ++start;
    size_t tail = 0;
    while (tail < common - start && shown[shown.size() - 1 - tail] == text[text.size() - 1 - tail]) ++tail;
    if (start < shown.size() - tail || start < text.size() - tail)
      ShowChange(TConsoleChange{start, shown.size() - tail, text.substr(start, text.size() - tail - start)});
  } else {
    // Replayed in order: a flood is a few appends and now and then a trim of the start, each
    // cheap to show, where one change from the first difference to the end would redo the text.
    std::vector<TConsoleChange> changes;
    changes.swap(pending_);
    for (const TConsoleChange& change : changes) ShowChange(change);
  }
  const TSelectionCause cause = reveal_ ? TSelectionCause::Edit : TSelectionCause::Reception;
  reveal_ = false;
  ShowSelectionNow(cause);
}

bool TConsoleEdit::event(QEvent* event) {
  if (IsUserInput(event)) CatchUp();
  return QPlainTextEdit::event(event);
}

bool TConsoleEdit::viewportEvent(QEvent* event) {
  if (IsUserInput(event)) CatchUp();
  return QPlainTextEdit::viewportEvent(event);
}

int TConsoleEdit::DisplayPosOf(TShownPos& shown, size_t pos) const {
  if (shown.Byte != pos) shown = {pos, display_.DisplayPosOf(pos)};
  return static_cast<int>(shown.Display);
}

void TConsoleEdit::ShowSelectionNow(TSelectionCause cause) {
  const int anchor = DisplayPosOf(anchorShown_, model_.Anchor());
  const int caret = DisplayPosOf(caretShown_, model_.Caret());
  const bool caretAtEnd = caret == document()->characterCount() - 1;
  QTextCursor cursor = textCursor();
  const bool moved = cursor.anchor() != anchor || cursor.position() != caret;
  if (moved) {
    cursor.setPosition(anchor);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
  }
  if (cause == TSelectionCause::Reception) {
    // A reception never scrolls the view to the caret: it only follows the end, as the change
    // has done. Where it moved the selection (a trim, a caret kept at the end), the view is
    // kept where it is.
    const bool follow = FollowsEnd();
    if (moved) {
      QScrollBar* across = horizontalScrollBar();
      QScrollBar* down = verticalScrollBar();
      const int x = across->value();
      const int y = down->value();
      viewport()->setUpdatesEnabled(false);
      applying_ = true;
      setTextCursor(cursor);
      applying_ = false;
      across->setValue(x);
      down->setValue(y);
      viewport()->setUpdatesEnabled(true);
    }
    if (follow && caretAtEnd) ensureCursorVisible();
    return;
  }
  // A caret at the end (where typing leaves it) is shown by scrolling to the bottom first:
  // making it visible from the old scroll position would lay out every line between there and
  // the end.
  if (caretAtEnd) ScrollToEnd();
  if (!moved) {
    ensureCursorVisible();
    return;
  }
  applying_ = true;
  setTextCursor(cursor);
  applying_ = false;
}

void TConsoleEdit::ScrollToEnd() {
  QScrollBar* bar = verticalScrollBar();
  if (bar->value() == bar->maximum()) return;
  // Less than a screenful away, the view scrolls its picture and paints only the lines that come
  // into sight.
  if (bar->maximum() - bar->value() < bar->pageStep()) {
    bar->setValue(bar->maximum());
    return;
  }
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
  const size_t anchor = display_.BytePosOf(static_cast<size_t>(cursor.anchor()));
  const size_t caret = display_.BytePosOf(static_cast<size_t>(cursor.position()));
  if (anchor != model_.Anchor() || caret != model_.Caret()) model_.SetSelection(anchor, caret);
}

void TConsoleEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  PlaceMoreBelow();
}

void TConsoleEdit::PlaceMoreBelow() {
  moreBelow_->adjustSize();
  const QRect area = viewport()->rect();
  constexpr int kMargin = 4;
  moreBelow_->move(area.right() - moreBelow_->width() - kMargin, area.bottom() - moreBelow_->height() - kMargin);
}

void TConsoleEdit::UpdateMoreBelow() {
  if (FollowsEnd()) {
    moreBelow_->hide();
    return;
  }
  if (!moreBelow_->isHidden()) PlaceMoreBelow();
}

}  // namespace marlix
