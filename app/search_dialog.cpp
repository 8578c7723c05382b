/*
 * Builds the Find or Replace dialog and translates between its fields and a TSearchRequest. The
 * buttons carry out nothing themselves: a click becomes one of the dialog's signals, and whoever
 * receives it can call Request for the fields as they stand. Preset goes the other way, from a
 * request to the fields. with_ is made in the Replace form only, and its null pointer is how
 * Preset and Request tell the forms apart.
 */
#include "search_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "qt_text.h"

namespace marlix {

TSearchDialog::TSearchDialog(Mode mode, QWidget* parent) : QDialog(parent) {
  const bool replacing = mode == Mode::Replace;
  setWindowTitle(replacing ? tr("Replace") : tr("Find"));
  setObjectName(replacing ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
  setModal(false);

  what_ = new QLineEdit(this);
  what_->setObjectName(QStringLiteral("What"));
  auto* fields = new QFormLayout;
  fields->addRow(tr("Fi&nd what:"), what_);
  if (replacing) {
    with_ = new QLineEdit(this);
    with_->setObjectName(QStringLiteral("With"));
    fields->addRow(tr("Re&place with:"), with_);
  }

  matchCase_ = new QCheckBox(tr("Match &case"), this);
  matchCase_->setObjectName(QStringLiteral("MatchCase"));
  auto* direction = new QGroupBox(tr("Direction"), this);
  up_ = new QRadioButton(tr("&Up"), direction);
  up_->setObjectName(QStringLiteral("Up"));
  down_ = new QRadioButton(tr("&Down"), direction);
  down_->setObjectName(QStringLiteral("Down"));
  // Radio buttons with the same parent exclude each other, so checking one here means that one
  // direction is chosen from the start.
  down_->setChecked(true);
  auto* directionLayout = new QHBoxLayout(direction);
  directionLayout->addWidget(up_);
  directionLayout->addWidget(down_);

  auto* options = new QHBoxLayout;
  options->addWidget(matchCase_);
  options->addStretch();
  options->addWidget(direction);

  auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
  // Ties clicked straight to a signal of the dialog, with no slot between, and keeps the button in
  // searchButtons_ so that UpdateButtons can switch it.
  auto addSearchButton = [&](const QString& text, const char* name, void (TSearchDialog::*request)()) {
    QPushButton* button = buttons->addButton(text, QDialogButtonBox::ActionRole);
    button->setObjectName(QLatin1String(name));
    connect(button, &QPushButton::clicked, this, request);
    searchButtons_.push_back(button);
    return button;
  };
  addSearchButton(tr("&Find Next"), "FindNext", &TSearchDialog::FindNextRequested)->setDefault(true);
  if (replacing) {
    addSearchButton(tr("&Replace"), "Replace", &TSearchDialog::ReplaceRequested);
    addSearchButton(tr("Replace &All"), "ReplaceAll", &TSearchDialog::ReplaceAllRequested);
  }
  buttons->addButton(QDialogButtonBox::Cancel);
  // Cancel only hides the dialog: the object and what was typed in it stay.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);

  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(options);
  left->addStretch();
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addWidget(buttons);

  connect(what_, &QLineEdit::textChanged, this, &TSearchDialog::UpdateButtons);
  // textChanged comes only on a change, so the empty field of a new dialog needs this first call
  // to disable the buttons.
  UpdateButtons();
  setMinimumWidth(420);
}

void TSearchDialog::UpdateButtons() {
  const bool any = !what_->text().isEmpty();
  for (QPushButton* button : searchButtons_) button->setEnabled(any);
}

void TSearchDialog::Preset(const TSearchRequest& request) {
  what_->setText(FromLatin1(request.What));
  if (with_) with_->setText(FromLatin1(request.With));
  matchCase_->setChecked(request.Options.MatchCase);
  (request.Options.Down ? down_ : up_)->setChecked(true);
  // Selected and focused, so that typing replaces the old text at once.
  what_->selectAll();
  what_->setFocus();
}

TSearchRequest TSearchDialog::Request() const {
  TSearchRequest request;
  request.What = Latin1Of(what_->text());
  if (with_) request.With = Latin1Of(with_->text());
  request.Options.MatchCase = matchCase_->isChecked();
  // up_ needs no reading, as it is the other button of the exclusive pair.
  request.Options.Down = down_->isChecked();
  return request;
}

}  // namespace marlix
