#include "plot_dialog.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <utility>

#include "board_line.h"
#include "desktop_services.h"
#include "qt_desktop.h"

namespace marlix {
namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

/** Asks for a file to save to; empty when the user cancelled. */
QString AskSavePath(QWidget* owner, const QString& title, const QString& name, const QString& filter) {
  return QFileDialog::getSaveFileName(owner, title, name, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

void TellNotWritten(QWidget* owner, const QString& path, const std::string& caption) {
  Desktop().MessageBox(HandleOf(owner), "Cannot write " + path.toStdString(), caption, kMbIconExclamation);
}

}  // namespace

TPlotDialog::TPlotDialog(QWidget* parent, std::string_view resourceName, TPlotFiles files)
    : TInstrumentDialog(parent, resourceName),
      files_(std::move(files)),
      canvas_(width(), height()),
      caption_(windowTitle()) {}

TPlotDialog::~TPlotDialog() = default;

QRect TPlotDialog::PlotPixels() const {
  return QRect(QPoint(PlotRect.Left, PlotRect.Top), QPoint(PlotRect.Right - 1, PlotRect.Bottom));
}

void TPlotDialog::ShowReadout() {
  // While the line is lost nothing is received, and the readout says why.
  std::string text = LostLineText();
  if (text.empty()) text = FrameReadout();
  readout_ = QString::fromStdString(text);
  const QString title = readout_.isEmpty() ? caption_ : caption_ + QStringLiteral(" \u2014 ") + readout_;
  if (title != windowTitle()) setWindowTitle(title);
}

QImage TPlotDialog::CanvasImage() const {
  return QImage(reinterpret_cast<const uchar*>(canvas_.Data()), canvas_.Width(), canvas_.Height(),
                canvas_.Width() * 4, QImage::Format_ARGB32_Premultiplied);
}

void TPlotDialog::paintEvent(QPaintEvent* event) {
  const QImage image = CanvasImage();
  QPainter painter(this);
  const QRect dirty = event->rect() & image.rect();
  painter.drawImage(dirty, image, dirty);
}

QImage TPlotDialog::Picture() const {
  const QRect area = PlotPixels();
  QImage picture(area.size(), QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  painter.drawImage(QPoint(0, 0), CanvasImage(), area);
  return picture;
}

bool TPlotDialog::SavePicture(const QString& path) const { return Picture().save(path, "PNG"); }

bool TPlotDialog::SaveData(const QString& path) const {
  if (!HasData()) return false;
  return WriteFile(path, QByteArray::fromStdString(DataCsv()));
}

void TPlotDialog::CopyPicture() const { QGuiApplication::clipboard()->setImage(Picture()); }

std::unique_ptr<QMenu> TPlotDialog::MakePlotMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("PlotMenu"));
  menu->addAction(tr("Save picture..."), this, &TPlotDialog::SavePictureAs);
  QAction* data = menu->addAction(files_.DataAction, this, &TPlotDialog::SaveDataAs);
  data->setEnabled(HasData());
  menu->addAction(tr("Copy picture"), this, &TPlotDialog::CopyPicture);
  return menu;
}

void TPlotDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (!PlotPixels().contains(event->pos())) {
    TInstrumentDialog::contextMenuEvent(event);
    return;
  }
  std::unique_ptr<QMenu> menu = MakePlotMenu();
  menu->exec(event->globalPos());
}

void TPlotDialog::SavePictureAs() {
  // What is shown now is saved, though frames go on being drawn while the file is chosen.
  const QImage picture = Picture();
  const QString path = AskSavePath(this, tr("Save picture"), files_.PictureName, tr("PNG pictures (*.png)"));
  if (path.isEmpty()) return;
  if (!picture.save(path, "PNG")) TellNotWritten(this, path, "Save picture");
}

void TPlotDialog::SaveDataAs() {
  const QByteArray csv = QByteArray::fromStdString(DataCsv());
  const QString path = AskSavePath(this, files_.DataTitle, files_.DataName, tr("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  if (!WriteFile(path, csv)) TellNotWritten(this, path, files_.DataTitle.toStdString());
}

}  // namespace marlix
