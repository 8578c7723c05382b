#pragma once
// The About box: the program's name, version and build line.

#include <QDialog>

class QLabel;
class QPaintEvent;

namespace marlix {

/**
 * The About dialog, built from its template ("DIALOG_ABOUT"): a pop-up with a dialog frame and
 * no caption, placed at the template's position from the parent's client area. It shows the
 * icon, "Marlix Development Environment", "Version 1.1", the build line in CompiledText
 * (control 102) and the OK button (control 101), which closes it. Run modally.
 */
class TAboutDialog : public QDialog {
  Q_OBJECT

 public:
  TAboutDialog(QWidget* parent, const char* resourceName = "DIALOG_ABOUT");

  /** Shows the build line, from the date and time this file was compiled, in CompiledText. */
  void SetupWindow();

  QLabel* CompiledText = nullptr;  // control 102, a child

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace marlix
