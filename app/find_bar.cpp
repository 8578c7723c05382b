/*
 * Builds a row of search controls and turns clicks, typing and keys into signals; the search
 * itself, and closing the bar, are left to whoever is connected. The query has no copy outside the
 * widgets: What() and How() read them at the moment of the call, so a receiver of Changed or
 * FindRequested gets the current text and options by asking back.
 */
#include "find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace marlix {

TFindBar::TFindBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FindBar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* label = new QLabel(tr("Find:"), this);
  what_ = new QLineEdit(this);
  what_->setObjectName(QStringLiteral("FindWhat"));
  what_->setClearButtonEnabled(true);
  label->setBuddy(what_);
  auto* previous = new QToolButton(this);
  previous->setObjectName(QStringLiteral("FindPrevious"));
  previous->setText(tr("Previous"));
  previous->setToolTip(tr("The previous match (Shift+F3)"));
  auto* next = new QToolButton(this);
  next->setObjectName(QStringLiteral("FindNextMatch"));
  next->setText(tr("Next"));
  next->setToolTip(tr("The next match (F3)"));
  matchCase_ = new QCheckBox(tr("Match &case"), this);
  matchCase_->setObjectName(QStringLiteral("FindMatchCase"));
  wholeWord_ = new QCheckBox(tr("&Whole word"), this);
  wholeWord_->setObjectName(QStringLiteral("FindWholeWord"));
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("FindClose"));
  close->setText(QStringLiteral("\u00d7"));
  close->setToolTip(tr("Close the find bar (Esc)"));
  close->setAutoRaise(true);
  layout->addWidget(label);
  layout->addWidget(what_, 1);
  layout->addWidget(previous);
  layout->addWidget(next);
  layout->addWidget(matchCase_);
  layout->addWidget(wholeWord_);
  layout->addWidget(close);
  // textChanged also fires for text set by the program, so Open() with a new text emits Changed
  // just as typing does.
  connect(what_, &QLineEdit::textChanged, this, &TFindBar::Changed);
  connect(matchCase_, &QCheckBox::toggled, this, &TFindBar::Changed);
  connect(wholeWord_, &QCheckBox::toggled, this, &TFindBar::Changed);
  connect(previous, &QToolButton::clicked, this, [this] { emit FindRequested(false); });
  connect(next, &QToolButton::clicked, this, [this] { emit FindRequested(true); });
  connect(close, &QToolButton::clicked, this, &TFindBar::CloseRequested);
}

std::u32string TFindBar::What() const {
  // Code points rather than UTF-16 units: a character above U+FFFF takes two units in the QString
  // but one element here.
  const QList<uint> ucs4 = what_->text().toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

TShownSearch TFindBar::How() const { return TShownSearch{matchCase_->isChecked(), wholeWord_->isChecked()}; }

void TFindBar::Open(const QString& what) {
  // An empty what keeps the previous search text; it is selected either way, so typing replaces
  // it.
  if (!what.isEmpty()) what_->setText(what);
  what_->selectAll();
  what_->setFocus(Qt::ShortcutFocusReason);
}

void TFindBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    // The line edit passes Enter on to its parent, which is how it arrives here while the text has
    // the focus. With Shift held the argument is false, the same as the Previous button sends.
    case Qt::Key_Enter: emit FindRequested(!(event->modifiers() & Qt::ShiftModifier)); return;
    case Qt::Key_Escape: emit CloseRequested(); return;
    default: QWidget::keyPressEvent(event); return;
  }
}

}  // namespace marlix
