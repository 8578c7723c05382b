#pragma once
// Builds a dialog's widgets from its template (dialog_templates.h).

#include <QDialog>
#include <map>
#include <vector>

#include "dialog_templates.h"

class QButtonGroup;

namespace marlix {

/** The widgets of a built dialog. They belong to the dialog; this only finds them. */
class TDialogControls {
 public:
  /** The control of an id, or nullptr; controls without an id (kNoControlId) are not found. */
  QWidget* Find(int id) const;
  /** The control of an id as a W, never nullptr: a dialog asks only for the controls that its
      own template makes, so a missing one, or one of another kind, is a fault of the program,
      which stops here with a message that names the id and the kind. */
  template <class W>
  W* Get(int id) const {
    W* control = qobject_cast<W*>(Find(id));
    if (!control) NotInTemplate(id, W::staticMetaObject.className());
    return control;
  }
  /** Every control, in template order. */
  const std::vector<QWidget*>& InOrder() const { return inOrder_; }
  /** The exclusive button groups of the template's radio buttons, in template order. */
  const std::vector<QButtonGroup*>& RadioGroups() const { return radioGroups_; }

 private:
  friend TDialogControls BuildDialog(QDialog& dialog, const TDialogTemplate& dialogTemplate);

/** Puts the dialog where its template places it: X and Y dialog units, at kPixelsPerDialogUnit,
    from the top left corner of the owner's client area (a main window's central widget, below
    its menu bar). Without an owner the desktop places it. Call before the dialog is shown. */
void PlaceDialog(QDialog& dialog, const TDialogTemplate& dialogTemplate, QWidget* owner);
  [[noreturn]] static void NotInTemplate(int id, const char* kind);
  std::map<int, QWidget*> byId_;
  std::vector<QWidget*> inOrder_;
  std::vector<QButtonGroup*> radioGroups_;
};

/**
 * Makes the template's controls as children of the dialog, every position and size at
 * kPixelsPerDialogUnit, and gives the dialog its caption, its window decoration (no maximize
 * button) and a fixed client area of the template's size (where the dialog stands, its X and Y,
 * is PlaceDialog's). Each widget carries its id in the property "controlId" and, when it has one, the
 * object name "Control<id>".
 *
 * As in a template-built dialog of the classic desktop: a group begins at each control with
 * kWsGroup and runs to the next one, and the auto radio buttons of one group exclude each
 * other; Tab visits the kWsTabStop controls in template order, every radio button of a group
 * among them; group boxes and frames only
 * draw, so clicks reach the controls they surround; Enter presses the focused push button or
 * else the default push button, and no other button is pressed by Enter.
 */
TDialogControls BuildDialog(QDialog& dialog, const TDialogTemplate& dialogTemplate);

/** Puts the dialog where its template places it: X and Y dialog units, at kPixelsPerDialogUnit,
    from the top left corner of the owner's client area (a main window's central widget, below
    its menu bar). Without an owner the desktop places it. Call before the dialog is shown. */
void PlaceDialog(QDialog& dialog, const TDialogTemplate& dialogTemplate, QWidget* owner);

}  // namespace marlix
