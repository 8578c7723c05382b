#include "about_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <qdrawutil.h>

#include "dev_tools.h"
#include "dialog_builder.h"
#include "dialog_templates.h"
#include "qt_text.h"

namespace marlix {

TAboutDialog::TAboutDialog(QWidget* parent, const char* resourceName) : QDialog(parent) {
  setObjectName(FromLatin1(resourceName));
  setModal(true);
  const TDialogTemplate* dialogTemplate = FindDialogTemplate(resourceName);
  if (!dialogTemplate) return;
  const TDialogControls controls = BuildDialog(*this, *dialogTemplate);
  CompiledText = controls.Get<QLabel>(102);
  connect(controls.Get<QPushButton>(101), &QPushButton::clicked, this, &QDialog::accept);

  PlaceDialog(*this, *dialogTemplate, parent);
  SetupWindow();
}

void TAboutDialog::SetupWindow() {
  CompiledText->setText(QString::fromStdString(CompiledLine(__DATE__, __TIME__)));
}

void TAboutDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The dialog frame, which a window without a caption does not get from the window manager:
  // a dark outline and a raised edge, inside the client area, where no control comes that close
  // to the edge.
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Shadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  qDrawWinPanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false);
}

}  // namespace marlix
