#include "spectrum_dialog.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QRadioButton>
#include <string>

#include "board_line.h"
#include "board_link.h"
#include "command_line.h"
#include "desktop_services.h"
#include "qt_desktop.h"
#include "spectrum_readout.h"

namespace marlix {
namespace {

bool IsChecked(const QAbstractButton* button) { return button && button->isChecked(); }

void SetText(QLabel* label, std::string_view text) {
  if (label) label->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

/** Asks for a file to save to; empty when the user cancelled. */
QString AskSavePath(QWidget* owner, const QString& title, const QString& name, const QString& filter) {
  return QFileDialog::getSaveFileName(owner, title, name, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

void TellNotWritten(QWidget* owner, const QString& path, const char* caption) {
  Desktop().MessageBox(HandleOf(owner), "Cannot write " + path.toStdString(), caption, kMbIconExclamation);
}

}  // namespace

TSpectrumDialog::TSpectrumDialog(QWidget* parent, std::string_view resourceName)
    : TInstrumentDialog(parent, resourceName),
      AmplitudeGroup(Control<QGroupBox>(103)),
      SweepGroup(Control<QGroupBox>(108)),
      PersistGroup(Control<QGroupBox>(111)),
      LinearAmp(Control<QRadioButton>(104)),
      LogAmp(Control<QRadioButton>(105)),
      SingleSweep(Control<QRadioButton>(109)),
      RecurSweep(Control<QRadioButton>(110)),
      PersistOff(Control<QRadioButton>(121)),
      PersistInteg(Control<QRadioButton>(123)),
      PersistMaxHold(Control<QRadioButton>(122)),
      VertText(Control<QLabel>(118)),
      SweepText(Control<QLabel>(119)),
      PortText(Control<QLabel>(125)),
      canvas_(width(), height()),
      caption_(windowTitle()) {
  OnClicked(101, [this] { Exit(); });
  OnClicked(102, [this] { Start(); });
  OnClicked(114, [this] { VertUp(); });
  OnClicked(115, [this] { VertDown(); });
  OnClicked(116, [this] { SweepUp(); });
  OnClicked(117, [this] { SweepDown(); });
  OnClicked(120, [this] { Help(kHelpContextId); });
  // Every click of "Max Hold", also one on the button already selected, starts from an empty
  // hold; Integrate goes on from whatever is held.
  OnClicked(122, [this] { ClearHold(); });
  OnClicked(124, [this] { NextPort(); });
  // The first paint shows the empty plot area.
  DrawGraticule(canvas_);
  RunHandshake(kSpectrumDigit);
}

TSpectrumDialog::~TSpectrumDialog() = default;

void TSpectrumDialog::SetupWindow() {
  TInstrumentDialog::SetupWindow();
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{LinearAmp, RecurSweep, PersistOff})
    if (button) button->setChecked(true);
  SetText(VertText, marlix::VertText(model_.VertStep));
  SetText(SweepText, SpanText(model_.SpanStep));
  SetText(PortText, InputLabel(model_.InputPort));
  if (StartupResult == -1) CloseWindow();
}

void TSpectrumDialog::Poll() {
  if (receiver_.Poll()) {
    DrawFrame();
    receiver_.FrameDone();
    if (IsChecked(RecurSweep)) Start();
  }
  // The line may be lost or back between frames.
  ShowReadout();
}

void TSpectrumDialog::Start() {
  // A single sweep blanks the plot at once; a recurrent one keeps the old trace until the next
  // frame is drawn over it.
  if (IsChecked(SingleSweep)) DrawPlotArea();
  receiver_.Clear();
  SendCommandLine(CommId, model_.CommandFields());
}

void TSpectrumDialog::VertUp() {
  if (model_.VertUp()) SetText(VertText, marlix::VertText(model_.VertStep));
}

void TSpectrumDialog::VertDown() {
  if (model_.VertDown()) SetText(VertText, marlix::VertText(model_.VertStep));
}

void TSpectrumDialog::SweepUp() {
  if (model_.SweepUp()) SetText(SweepText, SpanText(model_.SpanStep));
}

void TSpectrumDialog::SweepDown() {
  if (model_.SweepDown()) SetText(SweepText, SpanText(model_.SpanStep));
}

void TSpectrumDialog::NextPort() {
  model_.NextPort();
  SetText(PortText, InputLabel(model_.InputPort));
}

void TSpectrumDialog::ClearHold() { model_.ClearHold(); }

Persistence TSpectrumDialog::SelectedPersistence() const {
  if (IsChecked(PersistMaxHold)) return Persistence::MaxHold;
  if (IsChecked(PersistInteg)) return Persistence::Integrate;
  return Persistence::Off;
}

QRect TSpectrumDialog::PlotPixels() const {
  return QRect(QPoint(PlotRect.Left, PlotRect.Top), QPoint(PlotRect.Right - 1, PlotRect.Bottom));
}

void TSpectrumDialog::DrawPlotArea() {
  DrawGraticule(canvas_);
  update(PlotPixels());
}

void TSpectrumDialog::DrawFrame() {
  DrawGraticule(canvas_);
  lastFrame_ = model_.Display(ParseSpectrumFrame(receiver_.FrameText()), IsChecked(LogAmp), SelectedPersistence());
  DrawSpectrum(canvas_, lastFrame_);
  update(PlotPixels());
}

void TSpectrumDialog::ShowReadout() {
  // While the line is lost nothing is received, and the readout says why.
  std::string text = LostLineText();
  if (text.empty()) text = PeakText(PeakOf(lastFrame_));
  readout_ = QString::fromStdString(text);
  const QString title = readout_.isEmpty() ? caption_ : caption_ + QStringLiteral(" \u2014 ") + readout_;
  if (title != windowTitle()) setWindowTitle(title);
}

QImage TSpectrumDialog::CanvasImage() const {
  return QImage(reinterpret_cast<const uchar*>(canvas_.Data()), canvas_.Width(), canvas_.Height(),
                canvas_.Width() * 4, QImage::Format_ARGB32_Premultiplied);
}

void TSpectrumDialog::paintEvent(QPaintEvent* event) {
  const QImage image = CanvasImage();
  QPainter painter(this);
  const QRect dirty = event->rect() & image.rect();
  painter.drawImage(dirty, image, dirty);
}

QImage TSpectrumDialog::Picture() const {
  const QRect area = PlotPixels();
  QImage picture(area.size(), QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  painter.drawImage(QPoint(0, 0), CanvasImage(), area);
  return picture;
}

bool TSpectrumDialog::SavePicture(const QString& path) const { return Picture().save(path, "PNG"); }

bool TSpectrumDialog::SaveSpectrum(const QString& path) const {
  if (lastFrame_.empty()) return false;
  return WriteFile(path, QByteArray::fromStdString(SpectrumCsv(lastFrame_)));
}

void TSpectrumDialog::CopyPicture() const { QGuiApplication::clipboard()->setImage(Picture()); }

std::unique_ptr<QMenu> TSpectrumDialog::MakePlotMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("PlotMenu"));
  menu->addAction(tr("Save picture..."), this, &TSpectrumDialog::SavePictureAs);
  QAction* spectrum = menu->addAction(tr("Save spectrum..."), this, &TSpectrumDialog::SaveSpectrumAs);
  spectrum->setEnabled(!lastFrame_.empty());
  menu->addAction(tr("Copy picture"), this, &TSpectrumDialog::CopyPicture);
  return menu;
}

void TSpectrumDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (!PlotPixels().contains(event->pos())) {
    TInstrumentDialog::contextMenuEvent(event);
    return;
  }
  std::unique_ptr<QMenu> menu = MakePlotMenu();
  menu->exec(event->globalPos());
}

void TSpectrumDialog::SavePictureAs() {
  // What is shown now is saved, though frames go on being drawn while the file is chosen.
  const QImage picture = Picture();
  const QString path =
      AskSavePath(this, tr("Save picture"), QStringLiteral("spectrum.png"), tr("PNG pictures (*.png)"));
  if (path.isEmpty()) return;
  if (!picture.save(path, "PNG")) TellNotWritten(this, path, "Save picture");
}

void TSpectrumDialog::SaveSpectrumAs() {
  const QByteArray csv = QByteArray::fromStdString(SpectrumCsv(lastFrame_));
  const QString path = AskSavePath(this, tr("Save spectrum"), QStringLiteral("spectrum.csv"), tr("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  if (!WriteFile(path, csv)) TellNotWritten(this, path, "Save spectrum");
}

}  // namespace marlix
