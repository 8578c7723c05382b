#include "scope_dialog.h"

#include <QCheckBox>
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

}  // namespace

TScopeDialog::TScopeDialog(QWidget* parent, std::string_view resourceName)
    : TInstrumentDialog(parent, resourceName),
      TriggerGroup(Control<QGroupBox>(103)),
      SweepGroup(Control<QGroupBox>(108)),
      PersistGroup(Control<QGroupBox>(111)),
      PosSlope(Control<QRadioButton>(104)),
      NegSlope(Control<QRadioButton>(105)),
      SingleSweep(Control<QRadioButton>(109)),
      RecurSweep(Control<QRadioButton>(110)),
      PersistOff(Control<QRadioButton>(112)),
      PersistInf(Control<QRadioButton>(113)),
      VertText(Control<QLabel>(118)),
      SweepText(Control<QLabel>(119)),
      PortText(Control<QLabel>(123)),
      AutoTrigger(Control<QCheckBox>(121)),
      canvas_(width(), height()),
      caption_(windowTitle()) {
  OnClicked(101, [this] { Exit(); });
  OnClicked(102, [this] { Start(); });
  OnClicked(106, [this] { RaiseLevel(); });
  OnClicked(107, [this] { LowerLevel(); });
  OnClicked(114, [this] { VertUp(); });
  OnClicked(115, [this] { VertDown(); });
  OnClicked(116, [this] { SweepUp(); });
  OnClicked(117, [this] { SweepDown(); });
  OnClicked(120, [this] { Help(kHelpContextId); });
  OnClicked(122, [this] { NextPort(); });
  // The first paint shows the empty plot area.
  DrawScopePlotArea(canvas_, model_.TriggerLevel);
  RunHandshake(kScopeDigit);
}

TScopeDialog::~TScopeDialog() = default;

void TScopeDialog::SetupWindow() {
  TInstrumentDialog::SetupWindow();
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{PosSlope, RecurSweep, PersistOff, AutoTrigger})
    if (button) button->setChecked(true);
  SetText(VertText, VoltsText(model_.VertStep));
  SetText(SweepText, kSetupSweepText);
  SetText(PortText, InputLabel(model_.InputPort));
  if (StartupResult == -1) CloseWindow();
}

void TScopeDialog::Poll() {
  if (receiver_.Poll()) {
    DrawFrame();
    receiver_.FrameDone();
    if (IsChecked(RecurSweep)) Start();
  }
  // Once frames stop coming the rate goes from the readout.
  ShowReadout();
}

void TScopeDialog::Start() {
  if (IsChecked(SingleSweep) && IsChecked(PersistOff)) DrawPlotArea();
  const bool positiveSlope = IsChecked(PosSlope);
  const bool autoTrigger = IsChecked(AutoTrigger);
  receiver_.Clear();
  SendCommandLine(CommId, model_.CommandFields(positiveSlope, autoTrigger));
}

void TScopeDialog::RaiseLevel() {
  if (model_.RaiseLevel()) DrawPlotArea();
}

void TScopeDialog::LowerLevel() {
  if (model_.LowerLevel()) DrawPlotArea();
}

void TScopeDialog::VertUp() {
  if (model_.VertUp()) ShowVolts();
}

void TScopeDialog::VertDown() {
  if (model_.VertDown()) ShowVolts();
}

void TScopeDialog::SweepUp() {
  if (model_.SweepUp()) SetText(SweepText, marlix::SweepText(model_.SweepMs));
}

void TScopeDialog::SweepDown() {
  if (model_.SweepDown()) SetText(SweepText, marlix::SweepText(model_.SweepMs));
}

void TScopeDialog::NextPort() {
  model_.NextPort();
  SetText(PortText, InputLabel(model_.InputPort));
}

void TScopeDialog::ShowVolts() {
  SetText(VertText, VoltsText(model_.VertStep));
  ShowReadout();
}

QRect TScopeDialog::PlotPixels() const {
  return QRect(QPoint(PlotRect.Left, PlotRect.Top), QPoint(PlotRect.Right - 1, PlotRect.Bottom));
}

void TScopeDialog::DrawPlotArea() {
  DrawScopePlotArea(canvas_, model_.TriggerLevel);
  update(PlotPixels());
}

void TScopeDialog::DrawFrame() {
  if (IsChecked(PersistOff)) DrawScopePlotArea(canvas_, model_.TriggerLevel);
  lastFrame_ = ParseScopeFrame(receiver_.FrameText());
  DrawScopeSamples(canvas_, lastFrame_);
  frameRate_.Add(FrameRateMeter::Clock::now());
  ++framesDrawn_;
  update(PlotPixels());
}

void TScopeDialog::ShowReadout() {
  // While the line is lost nothing is received, and the readout says why.
  std::string text = LostLineText();
  if (text.empty())
    text = ReadoutText(StatsOf(lastFrame_, model_.VertStep), frameRate_.Rate(FrameRateMeter::Clock::now()));
  readout_ = QString::fromStdString(text);
  const QString title = readout_.isEmpty() ? caption_ : caption_ + QStringLiteral(" \u2014 ") + readout_;
  if (title != windowTitle()) setWindowTitle(title);
}

QImage TScopeDialog::CanvasImage() const {
  return QImage(reinterpret_cast<const uchar*>(canvas_.Data()), canvas_.Width(), canvas_.Height(),
                canvas_.Width() * 4, QImage::Format_ARGB32_Premultiplied);
}

void TScopeDialog::paintEvent(QPaintEvent* event) {
  const QImage image = CanvasImage();
  QPainter painter(this);
  const QRect dirty = event->rect() & image.rect();
  painter.drawImage(dirty, image, dirty);
}

QImage TScopeDialog::Picture() const {
  const QRect area = PlotPixels();
  QImage picture(area.size(), QImage::Format_RGB32);
  picture.fill(Qt::black);
  QPainter painter(&picture);
  painter.drawImage(QPoint(0, 0), CanvasImage(), area);
  return picture;
}

bool TScopeDialog::SavePicture(const QString& path) const { return Picture().save(path, "PNG"); }

bool TScopeDialog::SaveSamples(const QString& path) const {
  if (lastFrame_.empty()) return false;
  return WriteFile(path, QByteArray::fromStdString(SamplesCsv(lastFrame_, model_.VertStep)));
}

void TScopeDialog::CopyPicture() const { QGuiApplication::clipboard()->setImage(Picture()); }

std::unique_ptr<QMenu> TScopeDialog::MakePlotMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("PlotMenu"));
  menu->addAction(tr("Save picture..."), this, &TScopeDialog::SavePictureAs);
  QAction* samples = menu->addAction(tr("Save samples..."), this, &TScopeDialog::SaveSamplesAs);
  samples->setEnabled(!lastFrame_.empty());
  menu->addAction(tr("Copy picture"), this, &TScopeDialog::CopyPicture);
  return menu;
}

void TScopeDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (!PlotPixels().contains(event->pos())) {
    TInstrumentDialog::contextMenuEvent(event);
    return;
  }
  std::unique_ptr<QMenu> menu = MakePlotMenu();
  menu->exec(event->globalPos());
}

namespace {

/** Asks for a file to save to; empty when the user cancelled. */
QString AskSavePath(QWidget* owner, const QString& title, const QString& name, const QString& filter) {
  return QFileDialog::getSaveFileName(owner, title, name, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

void TellNotWritten(QWidget* owner, const QString& path, const char* caption) {
  Desktop().MessageBox(HandleOf(owner), "Cannot write " + path.toStdString(), caption, kMbIconExclamation);
}

}  // namespace

void TScopeDialog::SavePictureAs() {
  // What is shown now is saved, though frames go on being drawn while the file is chosen.
  const QImage picture = Picture();
  const QString path = AskSavePath(this, tr("Save picture"), QStringLiteral("scope.png"), tr("PNG pictures (*.png)"));
  if (path.isEmpty()) return;
  if (!picture.save(path, "PNG")) TellNotWritten(this, path, "Save picture");
}

void TScopeDialog::SaveSamplesAs() {
  const QByteArray csv = QByteArray::fromStdString(SamplesCsv(lastFrame_, model_.VertStep));
  const QString path = AskSavePath(this, tr("Save samples"), QStringLiteral("scope.csv"), tr("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  if (!WriteFile(path, csv)) TellNotWritten(this, path, "Save samples");
}

}  // namespace marlix
