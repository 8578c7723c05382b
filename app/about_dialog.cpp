#include "about_dialog.h"

#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <qdrawutil.h>

#include "dev_tools.h"

// Qt resources are registered by a function at global scope.
static void InitAboutResources() { Q_INIT_RESOURCE(marlix); }

namespace marlix {
namespace {

struct TUnitRect {
  int X, Y, Width, Height;
};

// The template's controls, in dialog units.
constexpr TUnitRect kDialog{40, 17, 175, 144};
constexpr TUnitRect kTitle{27, 25, 120, 8};
constexpr TUnitRect kVersion{62, 40, 51, 8};
constexpr TUnitRect kCompiled{10, 55, 155, 10};
constexpr TUnitRect kIcon{5, 5, 0, 0};  // an icon control takes the icon's own size
constexpr TUnitRect kOk{76, 120, 25, 15};
constexpr int kIconPx = 32;

QRect ClientPixels(const TUnitRect& r) {
  constexpr int k = TAboutDialog::kPixelsPerUnit;
  return {TAboutDialog::kFramePx + r.X * k, TAboutDialog::kFramePx + r.Y * k, r.Width * k, r.Height * k};
}

QLabel* CentredText(QWidget* parent, const QString& text, const TUnitRect& at, const QString& name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setGeometry(ClientPixels(at));
  return label;
}

}  // namespace

TAboutDialog::TAboutDialog(QWidget* parent, const char* resourceName)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  InitAboutResources();
  setObjectName(QString::fromLatin1(resourceName));
  setModal(true);
  constexpr int k = kPixelsPerUnit;
  setFixedSize(kDialog.Width * k + 2 * kFramePx, kDialog.Height * k + 2 * kFramePx);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("Icon"));
  icon->setPixmap(QPixmap(QStringLiteral(":/DSPICON/32.png")));
  const QRect iconAt = ClientPixels(kIcon);
  icon->setGeometry(iconAt.x(), iconAt.y(), kIconPx, kIconPx);

  CentredText(this, QStringLiteral("Marlix Development Environment"), kTitle, QStringLiteral("Title"));
  CentredText(this, QStringLiteral("Version 1.1"), kVersion, QStringLiteral("Version"));
  CompiledText = CentredText(this, QStringLiteral("Text"), kCompiled, QStringLiteral("CompiledText"));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setGeometry(ClientPixels(kOk));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // A pop-up's position counts from its owner's client area, below the menu bar.
  if (parent) {
    QWidget* client = parent;
    if (auto* main = qobject_cast<QMainWindow*>(parent->window()); main && main->centralWidget())
      client = main->centralWidget();
    move(client->mapToGlobal(QPoint(kDialog.X * k, kDialog.Y * k)));
  }
  SetupWindow();
}

void TAboutDialog::SetupWindow() { CompiledText->setText(QString::fromStdString(CompiledLine(__DATE__, __TIME__))); }

void TAboutDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The dialog frame: a dark outline, a raised edge, and a band of the window's colour.
  QPainter painter(this);
  const QRect outline = rect().adjusted(0, 0, -1, -1);
  painter.setPen(palette().color(QPalette::Shadow));
  painter.drawRect(outline);
  qDrawWinPanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false);
}

}  // namespace marlix
