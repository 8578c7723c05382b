#pragma once
// Presses a button of a dialog built from its template, as the user's click does.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

namespace marlix::bench {

/** Clicks the button of the template id ("Control<id>"); false when the dialog has none. */
inline bool PressButton(QWidget* dialog, int id) {
  auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("Control%1").arg(id));
  if (!button) return false;
  button->click();
  return true;
}

}  // namespace marlix::bench
