/*
 * Runs the window that the plotting instruments share: it requests frames from the board, has them
 * drawn on a canvas and shows that canvas with readouts, menus and saved pictures. Bytes reach the
 * receiver from the timer's Poll or, at fast pace, from a socket notifier as well; both paths end
 * in CompleteFrame, where the sweep state decides on drawing and on the next request. Cursors and
 * other overlays are painted over a copy or the screen, never into the canvas. The canvas keeps
 * its size, so a larger window stretches the plot and moves the controls around it.
 */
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
#include <QActionGroup>
#include <QFile>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QToolButton>
#include <utility>

#include "board_line.h"
#include "board_link.h"
#include "comm.h"
#include "command_line.h"
#include "desktop_services.h"
#include "fast_read.h"
#include "strip_label.h"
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
    // A caller that does not want the reason may pass null.
    if (error) *error = QString::fromLatin1(kind) + QStringLiteral(", not a regular file");
    return false;
  }
  QSaveFile file(path);
  // Unbuffered: with its buffer a write that fails for want of space is only met in commit's
  // flush, and commit then renames an empty file over the target as if all had gone well.
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size();
  // Until commit renames it, the new content is in a temporary file, and the target is untouched.
  if (written && file.commit()) return true;
  if (error) *error = file.errorString();
  file.cancelWriting();
  return false;
}

void TellNotWritten(QWidget* owner, const QString& path, const QString& reason, const std::string& caption) {
  Desktop().MessageBox(HandleOf(owner), "Cannot write " + path.toStdString() + ": " + reason.toStdString(), caption,
                       kMbIconExclamation);
}

// Encodes in memory first, so that WriteWholeFile gets all the bytes at once and can compare the
// count written.
QByteArray Png(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// The canvas takes the size the base class gave the dialog, before the strip is added below.
// Coordinates such as kPlotRect refer to that size, however large the window becomes.
TPlotDialog::TPlotDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName, char programDigit,
                         unsigned long helpContextId, TPlotFiles files)
    : TInstrumentDialog(parent, line, resourceName, helpContextId),
      files_(std::move(files)),
      receiver_(programDigit),
      canvas_(width(), height()) {
  OnClicked(101, [this] { Exit(); });
  // Sets the sweep running as the strip's Run button does, but leaves the RecurSweep check as the
  // user set it.
  OnClicked(102, [this] {
    sweep_.Run();
    ShowSweepMode();
    Start();
  });
  OnClicked(114, [this] { VertUp(); });
  OnClicked(115, [this] { VertDown(); });
  OnClicked(116, [this] { SweepUp(); });
  OnClicked(117, [this] { SweepDown(); });
  OnClicked(120, [this] { Help(); });

  // The strip: the template's client area grows below its controls, which keep their places.
  templateSize_ = size();
  // Taken before the strip's widgets exist and before any growth: resizeEvent works out each
  // position from these original places.
  for (QWidget* control : Controls().InOrder()) placed_.emplace_back(control, control->geometry());
  const QSize withStrip(templateSize_.width(), templateSize_.height() + kStripPixels);
  // The template plus the strip is the smallest size, so the window can only grow from the layout
  // the controls were placed for.
  setMinimumSize(withStrip);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(withStrip);
  MeasureStrip = new TStripLabel(this);
  MeasureStrip->setObjectName(QStringLiteral("MeasureStrip"));
  PointerStrip = new TStripLabel(this);
  PointerStrip->setObjectName(QStringLiteral("PointerStrip"));
  OverRangeText = new QLabel(this);
  OverRangeText->setObjectName(QStringLiteral("OverRangeText"));
  OverRangeText->setTextFormat(Qt::PlainText);
  OverRangeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  OverRangeText->setText(tr("over range"));
  QPalette red = OverRangeText->palette();
  red.setColor(QPalette::WindowText, QColor(0xCC, 0, 0));
  OverRangeText->setPalette(red);
  OverRangeText->hide();
  const auto button = [this](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of these.
    b->setAutoDefault(false);
    // Tab keeps to the template's stops, in its order.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  RunButton = button(tr("Run"), "RunButton");
  SingleButton = button(tr("Single"), "SingleButton");
  StopButton = button(tr("Stop"), "StopButton");
  connect(RunButton, &QPushButton::clicked, this, &TPlotDialog::RunSweep);
  connect(SingleButton, &QPushButton::clicked, this, &TPlotDialog::SingleSweepOnce);
  connect(StopButton, &QPushButton::clicked, this, &TPlotDialog::StopSweep);
  OptionsButton = new QToolButton(this);
  OptionsButton->setObjectName(QStringLiteral("OptionsButton"));
  OptionsButton->setText(tr("Options"));
  OptionsButton->setFocusPolicy(Qt::NoFocus);
  connect(OptionsButton, &QToolButton::clicked, this, [this] {
    // Made afresh at each click, so that its checks are those of now.
    std::unique_ptr<QMenu> menu = MakeOptionsMenu();
    // exec runs an event loop of its own, so frames go on being polled and drawn while the menu is
    // open; the menu is destroyed once it returns.
    menu->exec(OptionsButton->mapToGlobal(QPoint(0, OptionsButton->height())));
  });
  ShowSweepMode();
  LayOutStrip();
  // Moving over the plot shows where the pointer is, without a button held.
  setMouseTracking(true);

  // With no path the defaults stay in kept_, and WriteKept does nothing.
  keptPath_ = InstrumentSettingsPath();
  if (!keptPath_.empty()) kept_ = LoadInstrumentSettings(keptPath_);
}

void TPlotDialog::LayOutStrip() {
  const int top = templateSize_.height() + view_.ExtraHeight;
  const int left = 12;
  const int right = width() - 12;
  // Rows one and two: the measurements, the whole width. Rows three and four: the pointer and
  // the cursors, with the sweep's buttons and "over range" at their right.
  constexpr int kButtons = 4 * 54 + 3 * 4;
  MeasureStrip->setGeometry(left, top + 2, right - left, 2 * kStripLinePixels);
  const int lower = top + 2 + 2 * kStripLinePixels;
  PointerStrip->setGeometry(left, lower, right - left - kButtons - 8, 2 * kStripLinePixels);
  // The four buttons take 4 * 54 + 3 * 4 = 228 pixels. In a dialog 640 wide, right is 628, so they
  // start at 400, 458, 516 and 574, and the last ends at the margin.
  int x = right - kButtons;
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{RunButton, SingleButton, StopButton, OptionsButton}) {
    b->setGeometry(x, lower, 54, kStripLinePixels + 2);
    x += 58;
  }
  OverRangeText->setGeometry(right - kButtons, lower + kStripLinePixels + 2, kButtons, kStripLinePixels - 2);
}

// Defined where QSocketNotifier is a complete type, as deleting the notifier that lineReady_ owns
// requires.
TPlotDialog::~TPlotDialog() = default;

void TPlotDialog::SetupWindow() {
  TInstrumentDialog::SetupWindow();
  // setChecked emits toggled but not clicked, so this marks the buttons without acting as a press.
  for (QAbstractButton* button : InitialSelection()) button->setChecked(true);
  ShowSettings();
  if (StartupResult == -1) CloseWindow();
}

void TPlotDialog::Poll() {
  const TLineReader reader(Line(), ReaderName());
  // Poll can return false although its read has just completed a frame. At tick pace that frame
  // waits for a later tick; the fast branch takes it now. Either way a tick completes one frame at
  // most.
  if (receiver_.Poll(Line())) {
    CompleteFrame();
  } else if (sweep_.Pace == SweepPace::Fast && receiver_.RxState() == RX_FRAME_READY) {
    // Fast draws the frame that this tick's read completed at once.
    CompleteFrame();
  }
  FollowLineForFast();
  // Once frames stop coming the rate goes from the readout; the line may be lost or back
  // between frames.
  ShowReadout();
}

void TPlotDialog::CompleteFrame() {
  Line().MarkTraffic(ReaderName() + " frame");
  // The decision comes first because it settles whether the frame is drawn at all, for instance
  // when it misses the trigger.
  const SweepDecision decision = sweep_.FrameCompleted(RecurSweep->isChecked(), FrameMeetsTrigger());
  if (decision.Draw) DrawFrame();
  // Called for undrawn frames too. It stands after the drawing, which needs the frame, and before
  // the request, so that what is given up is the old frame and not the new one.
  receiver_.FrameDone();
  if (decision.Request) {
    if (sweep_.Mode() == SweepMode::Run)
      Start();
    else
      RequestAgain();
  }
  // FrameCompleted may have changed the mode, so the buttons are brought into line with it.
  ShowSweepMode();
}

void TPlotDialog::FollowLineForFast() {
  // -1 stands for "nothing to watch", as at tick pace. The notifier is replaced only when the
  // descriptor changes; the old one is destroyed first, so two never watch at once.
  const int fd = sweep_.Pace == SweepPace::Fast ? Line().ReadyFd() : -1;
  if (fd != watchedFd_) {
    lineReady_.reset();
    watchedFd_ = fd;
    if (fd >= 0) {
      lineReady_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      connect(lineReady_.get(), &QSocketNotifier::activated, this, &TPlotDialog::LineReadable);
    }
  }
  // A read that found nothing rests the watch until the tick, so that a line that hung up,
  // which reads as always ready, does not spin.
  if (lineReady_) lineReady_->setEnabled(true);
}

void TPlotDialog::LineReadable() {
  const TLineReader reader(Line(), ReaderName());
  if (ReadNow(Line(), receiver_) <= 0) {
    if (lineReady_) lineReady_->setEnabled(false);
    return;
  }
  // Only part of a frame has come: the notifier fires again when more bytes arrive, and the
  // readout waits.
  if (receiver_.RxState() != RX_FRAME_READY) return;
  CompleteFrame();
  ShowReadout();
}

void TPlotDialog::RunSweep() {
  sweep_.Run();
  // CompleteFrame hands this check to FrameCompleted, so it is set along with the mode. setChecked
  // emits no click.
  RecurSweep->setChecked(true);
  ShowSweepMode();
  Start();
}

void TPlotDialog::SingleSweepOnce() {
  sweep_.Single();
  ShowSweepMode();
  // Asks through RequestAgain rather than Start, as CompleteFrame does whenever the mode is not
  // Run.
  RequestAgain();
}

// Asks for nothing and leaves the receiver alone, so a frame already on its way is still received
// and goes through CompleteFrame.
void TPlotDialog::StopSweep() {
  sweep_.Stop();
  ShowSweepMode();
}

// A click toggles a checkable button by itself, so pressing Run while running would uncheck it.
// Each handler calls this afterwards to make the three show the mode again.
void TPlotDialog::ShowSweepMode() {
  RunButton->setChecked(sweep_.Mode() == SweepMode::Run);
  SingleButton->setChecked(sweep_.Mode() == SweepMode::Single);
  StopButton->setChecked(sweep_.Mode() == SweepMode::Stop);
}

void TPlotDialog::SetFast(bool fast) {
  sweep_.Pace = fast ? SweepPace::Fast : SweepPace::Tick;
  // Starts or ends the watch at once instead of at the next tick.
  FollowLineForFast();
}

void TPlotDialog::SetTraceStyle(TraceStyle style) {
  // Choosing the current style again does not rewrite the file. A change is written at once, even
  // when settings are not remembered.
  if (kept_.Trace == style) return;
  kept_.Trace = style;
  WriteKept();
}

void TPlotDialog::SetRememberSettings(bool remember) {
  kept_.RememberSettings = remember;
  // Switching on takes the settings as they are now. Switching off changes only the flag, and the
  // values kept earlier stay in the file.
  if (remember) KeepSettings(kept_);
  WriteKept();
}

void TPlotDialog::WriteKept() {
  if (keptPath_.empty()) return;
  std::string detail;
  // A failure goes to the status line only; kept_ still holds the values for this dialog.
  if (!SaveInstrumentSettings(keptPath_, kept_, &detail))
    Desktop().ShowStatus("Cannot keep the instruments' settings: " + detail);
}

// QDialog's accept and reject end here as well, so the settings are gathered however the dialog is
// dismissed, before the base class finishes it.
void TPlotDialog::done(int result) {
  if (kept_.RememberSettings) {
    KeepSettings(kept_);
    WriteKept();
  }
  TInstrumentDialog::done(result);
}

std::unique_ptr<QMenu> TPlotDialog::MakeOptionsMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("OptionsMenu"));
  QAction* fast = menu->addAction(tr("Fast"), this, [this](bool on) { SetFast(on); });
  fast->setCheckable(true);
  // The handlers hang on triggered, which setChecked does not emit, so setting the checks here
  // neither changes a setting nor writes the file.
  fast->setChecked(sweep_.Pace == SweepPace::Fast);
  fast->setToolTip(tr("Ask for the next frame as soon as the last one is drawn"));
  menu->addSeparator();
  // An action group is exclusive by default: choosing one style unchecks the other. The menu owns
  // the group.
  auto* styles = new QActionGroup(menu.get());
  QAction* dots = menu->addAction(tr("Dots"), this, [this] { SetTraceStyle(TraceStyle::Dots); });
  QAction* lines = menu->addAction(tr("Lines"), this, [this] { SetTraceStyle(TraceStyle::Lines); });
  for (QAction* style : {dots, lines}) {
    style->setCheckable(true);
    styles->addAction(style);
  }
  (kept_.Trace == TraceStyle::Lines ? lines : dots)->setChecked(true);
  menu->addSeparator();
  QAction* remember = menu->addAction(tr("Remember settings"), this, [this](bool on) { SetRememberSettings(on); });
  remember->setCheckable(true);
  remember->setChecked(kept_.RememberSettings);
  menu->addSeparator();
  menu->addAction(tr("Save picture with scales..."), this,
                  [this] { SavePictureAs({QImage(), Sheet(), sheetTwice_ ? 2 : 1}); });
  // Held in the dialog alone and not in kept_, so the choice ends with the dialog.
  QAction* twice = menu->addAction(tr("2x picture"), this, [this](bool on) { sheetTwice_ = on; });
  twice->setCheckable(true);
  twice->setChecked(sheetTwice_);
  return menu;
}

TPictureSheet TPlotDialog::Sheet() const {
  TPictureSheet sheet = SheetOfSettings();
  sheet.Plot = PictureWithOverlay();
  // An empty measurement text adds no line. The date is the time the sheet is made, not the time
  // the frame arrived.
  const TStripTexts texts = StripTexts();
  if (!texts.Measurements.empty()) sheet.Lines << QString::fromStdString(texts.Measurements);
  sheet.Lines << QStringLiteral("date ") + QString::fromStdString(NowIso8601());
  return sheet;
}

bool TPlotDialog::SaveSheet(const QString& path, int scale, QString* error) const {
  return WriteWholeFile(path, SheetFile(Sheet(), path, scale), error);
}

// Where the plot lies on the screen, enlarged or not; PlotPixels is its place on the canvas. Hit
// tests and repaints use this one.
QRect TPlotDialog::ShownPlot() const {
  return QRect(kPlotRect.Left, kPlotRect.Top, view_.ShownWidth(), view_.ShownHeight());
}

std::optional<PlotPoint> TPlotDialog::CanvasPointAt(QPoint client) const {
  return view_.ToCanvas(PlotPoint{client.x(), client.y()});
}

void TPlotDialog::resizeEvent(QResizeEvent* event) {
  TInstrumentDialog::resizeEvent(event);
  // The extra is what the window has beyond the template and the strip; LayOutStrip and the view
  // depend on it, so it is set first.
  view_.ExtraWidth = std::max(0, width() - templateSize_.width());
  view_.ExtraHeight = std::max(0, height() - kStripPixels - templateSize_.height());
  // Below the plot everything moves down, beside it to the right; what spans across the plot's
  // right edge (the frames) gets the width.
  const int plotBottom = kPlotRect.Bottom + 1;
  const int plotRight = kPlotRect.Right - 24;
  // Each place is derived from the original one, so repeated resizing does not add up. With
  // plotRight at 552 and the window 100 wider, a control starting at 580 moves right by 100, while
  // a frame from 10 to 630 stays and becomes 100 wider.
  for (const auto& [control, at] : placed_) {
    QRect to = at;
    if (at.top() >= plotBottom) to.translate(0, view_.ExtraHeight);
    if (at.left() >= plotRight)
      to.translate(view_.ExtraWidth, 0);
    else if (at.right() >= plotRight)
      to.setWidth(at.width() + view_.ExtraWidth);
    if (control->geometry() != to) control->setGeometry(to);
  }
  LayOutStrip();
  update();
}

void TPlotDialog::RequestFrame(std::span<const uint16_t> fields) {
  // Before sending, so that remains of an earlier frame are not taken for the start of the answer.
  receiver_.Clear();
  SendCommandLine(Line(), fields);
}

QRect TPlotDialog::PlotPixels() const {
  // A QRect made from two points includes both, so this is 512 by 301 pixels: the rectangle and
  // the row below it, where the lowest points are drawn.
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
  // This runs at every tick and pointer move, so a strip is set only when its text differs.
  if (MeasureStrip->text() != measurements) MeasureStrip->setText(measurements);
  if (PointerStrip->text() != pointer) PointerStrip->setText(pointer);
  if (MeasureStrip->toolTip() != tip) MeasureStrip->setToolTip(tip);
  OverRangeText->setToolTip(tip);
  OverRangeText->setVisible(texts.OverRange);
}

void TPlotDialog::PaintOverlay(QPainter&, QPoint) const {}

// Draws one overlay pixel where the canvas is black, so that the trace and the grid stay visible.
// origin is where the plot's top left corner lies for this painter: with (0, 0), canvas point
// (100, 50) lands on (36, 40).
void TPlotDialog::PaintOverBlack(QPainter& painter, QPoint origin, PlotPoint at, QRgb color) const {
  if (!PlotPixels().contains(at.X, at.Y) || canvas_.Pixel(at.X, at.Y) != kPlotBlack) return;
  painter.fillRect(origin.x() + at.X - kPlotRect.Left, origin.y() + at.Y - kPlotRect.Top, 1, 1, QColor::fromRgb(color));
}

void TPlotDialog::PaintCursorColumn(QPainter& painter, QPoint origin, int x, QRgb color) const {
  // The dashes count from the plot's top, so pixels skipped over a trace do not shift them.
  for (int y = kPlotRect.Top; y < kPlotRect.Bottom; ++y)
    if ((y - kPlotRect.Top) % (kDashOn + kDashOff) < kDashOn) PaintOverBlack(painter, origin, {x, y}, color);
}

void TPlotDialog::PlotClicked(PlotPoint) {}

void TPlotDialog::AddPlotActions(QMenu&) {}

std::string TPlotDialog::NowIso8601() {
  const QDateTime now = QDateTime::currentDateTime();
  // Local time alone prints without its zone; as a time with a fixed offset from UTC, the text
  // ends in that offset.
  return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

void TPlotDialog::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<PlotPoint> pointer = CanvasPointAt(event->position().toPoint());
  // Compared as canvas points: in an enlarged plot several screen pixels can be the same point and
  // need no new text.
  if (pointer != pointer_) {
    pointer_ = pointer;
    ShowStrip();
  }
  TInstrumentDialog::mouseMoveEvent(event);
}

void TPlotDialog::mousePressEvent(QMouseEvent* event) {
  const std::optional<PlotPoint> at = CanvasPointAt(event->position().toPoint());
  // Only a left press inside the plot is taken; others go to the base class. The plot is repainted
  // because the click may have changed the overlay.
  if (event->button() == Qt::LeftButton && at) {
    PlotClicked(*at);
    update(ShownPlot());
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
  // Wraps the canvas's memory without copying, so the image must not outlive the canvas or be kept
  // across drawing. Premultiplied suits these pixels: opaque colours and 0 are the same in both
  // forms.
  return QImage(reinterpret_cast<const uchar*>(canvas_.Data()), canvas_.Width(), canvas_.Height(),
                canvas_.Width() * 4, QImage::Format_ARGB32_Premultiplied);
}

void TPlotDialog::paintEvent(QPaintEvent* event) {
  const QImage image = CanvasImage();
  QPainter painter(this);
  if (!view_.OneToOne()) {
    // Enlarged: the plot, with what is drawn over it, stretched over the shown plot.
    QImage plot = image.copy(PlotPixels());
    {
      // The inner block ends this painter before the image is drawn from.
      QPainter over(&plot);
      PaintOverlay(over, QPoint(0, 0));
    }
    // Lines are smoothed when stretched; dots keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, kept_.Trace == TraceStyle::Lines);
    painter.drawImage(ShownPlot(), plot);
    return;
  }
  // The window reaches below the canvas, where the strip is, so the area to copy is cut to the
  // image.
  const QRect dirty = event->rect() & image.rect();
  painter.drawImage(dirty, image, dirty);
  // Over the picture, never into it.
  painter.setClipRect(PlotPixels() & dirty);
  PaintOverlay(painter, PlotPixels().topLeft());
}

QImage TPlotDialog::Picture() const {
  const QRect area = PlotPixels();
  QImage picture(area.size(), QImage::Format_RGB32);
  // Undrawn canvas pixels are transparent, and the black shows through them in the saved picture.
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

// Takes a picture already made, so what is saved does not change while the user chooses a name.
void TPlotDialog::SavePictureAs(const TSavedPicture& picture) {
  const QString png = tr("PNG pictures (*.png)");
  const std::optional<TChosenFile> chosen =
      picture.Sheet ? AskSavePath(tr("Save picture with scales"), files_.PictureName, {png, tr("SVG pictures (*.svg)")})
                    : AskSavePath(tr("Save picture"), files_.PictureName, {png});
  if (!chosen) return;
  QString path = chosen->Path;
  QByteArray bytes;
  if (picture.Sheet) {
    // A name without an ending gets the one of the filter it was chosen under.
    const bool named = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ||
                       path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    // Filter 1 is the SVG one, so "trace" chosen under it becomes "trace.svg", and "trace.v2"
    // becomes "trace.v2.svg"; "trace.PNG" stays as it is.
    if (!named) path += chosen->Filter == 1 ? QStringLiteral(".svg") : QStringLiteral(".png");
    bytes = SheetFile(*picture.Sheet, path, picture.Scale);
  } else {
    bytes = Png(picture.Plain);
  }
  QString reason;
  if (!WriteWholeFile(path, bytes, &reason)) TellNotWritten(this, path, reason, "Save picture");
}

std::optional<TChosenFile> TPlotDialog::AskSavePath(const QString& title, const QString& name, const QStringList& filters) {
  TFileQuestion question;
  question.Title = title;
  question.Start = name;
  question.Filters = filters;
  return chooser_.ChooseSave(this, question);
}

bool TPlotDialog::SaveData(const QString& path, QString* error) const {
  if (!HasData()) {
    if (error) *error = tr("no frame has been drawn yet");
    return false;
  }
  return WriteWholeFile(path, QByteArray::fromStdString(DataCsv()), error);
}

// Copies the plot without its overlay, like "Save picture...".
void TPlotDialog::CopyPicture() const { QGuiApplication::clipboard()->setImage(Picture()); }

std::unique_ptr<QMenu> TPlotDialog::MakePlotMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("PlotMenu"));
  // What is shown now is saved, though frames go on being drawn while the file is chosen.
  menu->addAction(tr("Save picture..."), this, [this] { SavePictureAs({Picture(), std::nullopt, 1}); });
  QAction* data = menu->addAction(files_.DataAction, this, &TPlotDialog::SaveDataAs);
  // Without data the action is greyed out, so SaveDataAs is not reached from here with nothing to
  // write.
  data->setEnabled(HasData());
  menu->addAction(tr("Copy picture"), this, &TPlotDialog::CopyPicture);
  AddPlotActions(*menu);
  return menu;
}

void TPlotDialog::contextMenuEvent(QContextMenuEvent* event) {
  // A right click beside the plot is left to the base class.
  if (!ShownPlot().contains(event->pos())) {
    TInstrumentDialog::contextMenuEvent(event);
    return;
  }
  std::unique_ptr<QMenu> menu = MakePlotMenu();
  menu->exec(event->globalPos());
}

void TPlotDialog::SaveDataAs() {
  // The text is made before the question, so the file holds the data of that moment even if
  // further frames arrive meanwhile.
  const QByteArray csv = QByteArray::fromStdString(DataCsv());
  const std::optional<TChosenFile> chosen = AskSavePath(files_.DataTitle, files_.DataName, {tr("CSV files (*.csv)")});
  if (!chosen) return;
  const QString& path = chosen->Path;
  QString reason;
  if (!WriteWholeFile(path, csv, &reason)) TellNotWritten(this, path, reason, files_.DataTitle.toStdString());
}

}  // namespace marlix
