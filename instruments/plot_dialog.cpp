#include "plot_dialog.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QFile>
#include <QSaveFile>
#include <utility>

#include "board_line.h"
#include "board_link.h"
#include "command_line.h"
#include "desktop_services.h"
#include "user_file.h"
#include "window_handle.h"

namespace marlix {
namespace {

/** Writes the bytes to a new file beside the target and renames it over the target once all of
    them are on disk, so that a failure (a full disk, no permission) leaves what was there and no
    partial file; false with the reason in *error. */
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
  // The rename would put a file in the place of a FIFO, a device or a socket: refused by kind.
  if (const char* kind = NotRegularKind(QFile::encodeName(path).toStdString())) {
    if (error) *error = QString::fromLatin1(kind) + QStringLiteral(", not a regular file");
    return false;
  }
  QSaveFile file(path);
  // Unbuffered: with its buffer a write that fails for want of space is only met in commit's
  // flush, and commit then renames an empty file over the target as if all had gone well.
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size();
  if (written && file.commit()) return true;
  if (error) *error = file.errorString();
  file.cancelWriting();
  return false;
}

void TellNotWritten(QWidget* owner, const QString& path, const QString& reason, const std::string& caption) {
  Desktop().MessageBox(HandleOf(owner), "Cannot write " + path.toStdString() + ": " + reason.toStdString(), caption,
                       kMbIconExclamation);
}

QByteArray Png(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

TPlotDialog::TPlotDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName, char programDigit,
                         unsigned long helpContextId, TPlotFiles files)
    : TInstrumentDialog(parent, line, resourceName, helpContextId),
      files_(std::move(files)),
      receiver_(programDigit),
      canvas_(width(), height()) {
  OnClicked(101, [this] { Exit(); });
  OnClicked(102, [this] { Start(); });
  OnClicked(114, [this] { VertUp(); });
  OnClicked(115, [this] { VertDown(); });
  OnClicked(116, [this] { SweepUp(); });
  OnClicked(117, [this] { SweepDown(); });
  OnClicked(120, [this] { Help(); });

  // The strip: the template's client area grows by two lines below its controls, which keep
  // their places.
  const int top = height();
  setFixedSize(width(), top + kStripPixels);
  const int left = 12;
  const int right = width() - 12;
  const int overRangeWidth = 80;
  const auto strip = [this](const char* name, QRect where) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(where);
    return label;
  };
  MeasureStrip = strip("MeasureStrip", QRect(left, top + 2, right - left, kStripLinePixels));
  PointerStrip =
      strip("PointerStrip", QRect(left, top + 2 + kStripLinePixels, right - left - overRangeWidth, kStripLinePixels));
  OverRangeText = strip("OverRangeText", QRect(right - overRangeWidth, top + 2 + kStripLinePixels, overRangeWidth,
                                               kStripLinePixels));
  OverRangeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  OverRangeText->setText(tr("over range"));
  QPalette red = OverRangeText->palette();
  red.setColor(QPalette::WindowText, QColor(0xCC, 0, 0));
  OverRangeText->setPalette(red);
  OverRangeText->hide();
  // Moving over the plot shows where the pointer is, without a button held.
  setMouseTracking(true);
}

TPlotDialog::~TPlotDialog() = default;

void TPlotDialog::SetupWindow() {
  TInstrumentDialog::SetupWindow();
  for (QAbstractButton* button : InitialSelection()) button->setChecked(true);
  ShowSettings();
  if (StartupResult == -1) CloseWindow();
}

void TPlotDialog::Poll() {
  const TLineReader reader(Line(), ReaderName());
  if (receiver_.Poll(Line())) {
    Line().MarkTraffic(ReaderName() + " frame");
    DrawFrame();
    receiver_.FrameDone();
    if (RecurSweep->isChecked()) Start();
  }
  // Once frames stop coming the rate goes from the readout; the line may be lost or back
  // between frames.
  ShowReadout();
}

void TPlotDialog::RequestFrame(std::span<const uint16_t> fields) {
  receiver_.Clear();
  SendCommandLine(Line(), fields);
}

QRect TPlotDialog::PlotPixels() const {
  return QRect(QPoint(kPlotRect.Left, kPlotRect.Top), QPoint(kPlotRect.Right - 1, kPlotRect.Bottom));
}

void TPlotDialog::ShowReadout() {
  // While the line is lost nothing is received, and the readout says why.
  std::string text = Line().LostLineText();
  if (text.empty()) text = FrameReadout();
  readout_ = QString::fromStdString(text);
  ShowInTitle(readout_);
  ShowStrip();
}

void TPlotDialog::ShowStrip() {
  const TStripTexts texts = StripTexts();
  const QString measurements = QString::fromStdString(texts.Measurements);
  const QString pointer = QString::fromStdString(texts.Pointer);
  const QString tip = texts.OverRange ? QString::fromStdString(texts.OverRangeTip) : QString();
  if (MeasureStrip->text() != measurements) MeasureStrip->setText(measurements);
  if (PointerStrip->text() != pointer) PointerStrip->setText(pointer);
  if (MeasureStrip->toolTip() != tip) MeasureStrip->setToolTip(tip);
  OverRangeText->setToolTip(tip);
  OverRangeText->setVisible(texts.OverRange);
}

void TPlotDialog::PaintOverlay(QPainter&, QPoint) const {}

void TPlotDialog::PaintOverBlack(QPainter& painter, QPoint origin, PlotPoint at, QRgb color) const {
  if (!PlotPixels().contains(at.X, at.Y) || canvas_.Pixel(at.X, at.Y) != kPlotBlack) return;
  painter.fillRect(origin.x() + at.X - kPlotRect.Left, origin.y() + at.Y - kPlotRect.Top, 1, 1, QColor::fromRgb(color));
}

void TPlotDialog::PlotClicked(PlotPoint) {}

void TPlotDialog::AddPlotActions(QMenu&) {}

std::string TPlotDialog::NowIso8601() {
  const QDateTime now = QDateTime::currentDateTime();
  return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

void TPlotDialog::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  std::optional<PlotPoint> pointer;
  if (PlotPixels().contains(at)) pointer = PlotPoint{at.x(), at.y()};
  if (pointer != pointer_) {
    pointer_ = pointer;
    ShowStrip();
  }
  TInstrumentDialog::mouseMoveEvent(event);
}

void TPlotDialog::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && PlotPixels().contains(at)) {
    PlotClicked(PlotPoint{at.x(), at.y()});
    update(PlotPixels());
    ShowStrip();
    event->accept();
    return;
  }
  TInstrumentDialog::mousePressEvent(event);
}

void TPlotDialog::leaveEvent(QEvent* event) {
  if (pointer_) {
    pointer_.reset();
    ShowStrip();
  }
  TInstrumentDialog::leaveEvent(event);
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
  // Over the picture, never into it.
  painter.setClipRect(PlotPixels() & dirty);
  PaintOverlay(painter, PlotPixels().topLeft());
}

QImage TPlotDialog::Picture() const {
  const QRect area = PlotPixels();
  QImage picture(area.size(), QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  painter.drawImage(QPoint(0, 0), CanvasImage(), area);
  return picture;
}

QImage TPlotDialog::PictureWithOverlay() const {
  QImage picture = Picture();
  QPainter painter(&picture);
  PaintOverlay(painter, QPoint(0, 0));
  return picture;
}

bool TPlotDialog::SavePicture(const QImage& picture, const QString& path, QString* error) {
  return WriteWholeFile(path, Png(picture), error);
}

void TPlotDialog::SavePictureAs(const QImage& picture) {
  const QString path = AskSavePath(tr("Save picture"), files_.PictureName, tr("PNG pictures (*.png)"));
  if (path.isEmpty()) return;
  QString reason;
  if (!SavePicture(picture, path, &reason)) TellNotWritten(this, path, reason, "Save picture");
}

QString TPlotDialog::AskSavePath(const QString& title, const QString& name, const QString& filter) {
  TFileQuestion question;
  question.Title = title;
  question.Start = name;
  question.Filters = {filter};
  const std::optional<TChosenFile> chosen = chooser_.ChooseSave(this, question);
  return chosen ? chosen->Path : QString();
}

bool TPlotDialog::SaveData(const QString& path, QString* error) const {
  if (!HasData()) {
    if (error) *error = tr("no frame has been drawn yet");
    return false;
  }
  return WriteWholeFile(path, QByteArray::fromStdString(DataCsv()), error);
}

void TPlotDialog::CopyPicture() const { QGuiApplication::clipboard()->setImage(Picture()); }

std::unique_ptr<QMenu> TPlotDialog::MakePlotMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("PlotMenu"));
  // What is shown now is saved, though frames go on being drawn while the file is chosen.
  menu->addAction(tr("Save picture..."), this, [this] { SavePictureAs(Picture()); });
  QAction* data = menu->addAction(files_.DataAction, this, &TPlotDialog::SaveDataAs);
  data->setEnabled(HasData());
  menu->addAction(tr("Copy picture"), this, &TPlotDialog::CopyPicture);
  AddPlotActions(*menu);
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

void TPlotDialog::SaveDataAs() {
  const QByteArray csv = QByteArray::fromStdString(DataCsv());
  const QString path = AskSavePath(files_.DataTitle, files_.DataName, tr("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  QString reason;
  if (!WriteWholeFile(path, csv, &reason)) TellNotWritten(this, path, reason, files_.DataTitle.toStdString());
}

}  // namespace marlix
