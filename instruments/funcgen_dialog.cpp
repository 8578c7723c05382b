#include "funcgen_dialog.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "board_line.h"
#include "board_link.h"
#include "command_line.h"
#include "desktop_services.h"
#include "help_window.h"

namespace marlix {
namespace {

/** The keys with which a scroll bar steps, each auto-repeated while it is held. */
constexpr std::array<int, 8> kScrollKeys = {Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Left, Qt::Key_Right,
                                            Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};

bool ScrollKey(int key) { return std::ranges::find(kScrollKeys, key) != kScrollKeys.end(); }

// How long a status line about a typed value that lay beyond a bar's end stays.
constexpr int kBeyondStatusMs = 6000;

}  // namespace

/**
 * Finds where the scroll actions on one bar end, and tells the user what the bar's position
 * stands for while the mouse holds it. Owned by the bar.
 *
 * Qt moves the position at every step of an action (each auto-repeated step of a held arrow
 * or key, each move of a dragged thumb), so the ends are found here: the release of the mouse
 * button that pressed on the bar, or the thumb's release when something else put it down; the
 * release of a scroll key, however many auto-repeated steps it made (the steps of a held key
 * show in the bar and, through `moved`, in its text); each step of the wheel, which is an action
 * of its own; and a new position that no action made (the bar's menu, "Scroll here"). Each end
 * calls `ended` once.
 */
class TScrollEnds final : public QObject {
 public:
  TScrollEnds(QScrollBar* bar, std::function<void()> ended, std::function<void()> moved,
              std::function<ScrollReading(int)> reading)
      : QObject(bar), bar_(bar), ended_(std::move(ended)), moved_(std::move(moved)), reading_(std::move(reading)),
        taken_(bar->sliderPosition()) {
    bar_->installEventFilter(this);
    bar_->setToolTip(TipOf(taken_));
    connect(bar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
      if (action == QAbstractSlider::SliderNoAction) return;
      // The position has moved already; the value follows once the action is over.
      if (keyHeld_) keyActed_ = true;
      else if (!Held()) End();
    });
    connect(bar_, &QAbstractSlider::valueChanged, this, [this] {
      if (Held()) ShowTip();
      else if (keyHeld_) moved_();
      else if (bar_->sliderPosition() != taken_) End();
    });
    connect(bar_, &QAbstractSlider::sliderPressed, this, [this] { ShowTip(); });
    connect(bar_, &QAbstractSlider::sliderReleased, this, [this] {
      if (!mouseHeld_) End();
    });
  }

  /** Puts the bar at a position as the end of an action of its own: the bar's value and its
      line follow, as at the end of any other action. */
  void Take(int position) {
    taken_ = position;
    bar_->setValue(position);
    taken_ = bar_->sliderPosition();
    bar_->setToolTip(TipOf(taken_));
    ended_();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != bar_) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The buttons with which the bar itself scrolls, and only as the first button down.
      if (!mouseHeld_ && mouse->buttons() == mouse->button() && Scrolls(mouse->button())) {
        mouseHeld_ = true;
        ShowTip();
      }
    } else if (event->type() == QEvent::KeyPress) {
      // Seen before the bar steps: every step of the key, the first and the auto-repeated ones,
      // waits for the key's release.
      if (ScrollKey(static_cast<QKeyEvent*>(event)->key())) keyHeld_ = true;
    } else if (event->type() == QEvent::KeyRelease) {
      // A held key's auto-repeat comes as releases and presses marked as repeated; only the
      // last release is the key going up.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (keyHeld_ && ScrollKey(key->key()) && !key->isAutoRepeat()) KeyUp();
    } else if (event->type() == QEvent::FocusOut) {
      // The release goes elsewhere once the focus has left; the action ends here.
      if (keyHeld_) KeyUp();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The bar stops its action only when the last button goes up. A dragged thumb is put
      // down by the bar as it handles this release; its sliderReleased ends the action then.
      if (mouseHeld_ && mouse->buttons() == Qt::NoButton) {
        mouseHeld_ = false;
        if (!bar_->isSliderDown()) End();
      }
    }
    return false;
  }

 private:
  bool Scrolls(Qt::MouseButton button) const {
    return button == Qt::LeftButton ||
           (button == Qt::MiddleButton &&
            bar_->style()->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition, nullptr, bar_));
  }

  bool Held() const { return mouseHeld_ || bar_->isSliderDown(); }

  void KeyUp() {
    keyHeld_ = false;
    if (std::exchange(keyActed_, false)) End();
  }

  QString TipOf(int position) const { return QString::fromStdString(ScrollTipText(reading_(position))); }

  /** The value that the end of the action will take, beside the thumb. */
  void ShowTip() {
    const QString tip = TipOf(bar_->sliderPosition());
    bar_->setToolTip(tip);
    const QRect thumb = ScrollBarPart(bar_, QStyle::SC_ScrollBarSlider);
    QToolTip::showText(bar_->mapToGlobal(QPoint(bar_->width() + 2, thumb.center().y())), tip, bar_);
    tipShown_ = true;
  }

  void End() {
    taken_ = bar_->sliderPosition();
    if (std::exchange(tipShown_, false)) QToolTip::hideText();
    bar_->setToolTip(TipOf(taken_));
    ended_();
  }

  QScrollBar* bar_;
  std::function<void()> ended_;
  std::function<void()> moved_;
  std::function<ScrollReading(int)> reading_;
  int taken_;  // the position that the last end took
  bool mouseHeld_ = false;
  bool keyHeld_ = false;   // a scroll key is down
  bool keyActed_ = false;  // and has stepped the bar since it went down
  bool tipShown_ = false;  // the tooltip of a hold is up
};

QRect ScrollBarPart(const QScrollBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

TFuncGenDialog::TFuncGenDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName)
    : TInstrumentDialog(parent, line, resourceName, kFuncGenHelpContext) {
  OnClicked(108, [this] { Exit(); });
  OnClicked(111, [this] { Help(); });
  // Qt has selected the clicked button before it tells of the click, also when the button was
  // selected already.
  for (const int id : {101, 102, 103, 104}) OnClicked(id, [this] { SendSettings(); });
  for (QLabel* text : {AmplText, FreqText}) text->installEventFilter(this);
  FreqText->setToolTip(tr("Double-click or press F to type a frequency"));
  AmplText->setToolTip(tr("Double-click or press A to type an amplitude"));
  RunHandshake(kFuncGenDigit);
}

void TFuncGenDialog::SetupWindow() {
  TInstrumentDialog::SetupWindow();
  if (StartupResult == -1) {
    CloseWindow();
    return;
  }
  AmplBar->setRange(kAmplFirstPosition, kAmplLastPosition);
  AmplBar->setValue(kInitialPosition);
  FreqBar->setRange(kFreqFirstPosition, kFreqLastPosition);
  FreqBar->setValue(kInitialPosition);
  model_.FreqWord = kInitialPosition;
  model_.AmplWord = kInitialPosition;
  SineWave->setChecked(true);
  RecallSettings();
  ShowFrequency();
  ShowAmplitude();
  // Only now: the ranges and positions set above end no scroll action.
  amplEnds_ = new TScrollEnds(AmplBar, [this] { AmplScrolled(); }, [this] { ShowAmplitude(); }, AmplReading);
  freqEnds_ = new TScrollEnds(FreqBar, [this] { FreqScrolled(); }, [this] { ShowFrequency(); }, FreqReading);
  SendSettings();
}

bool TFuncGenDialog::eventFilter(QObject* watched, QEvent* event) {
  const bool frequency = watched == FreqText;
  if (!frequency && watched != AmplText) return TInstrumentDialog::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    frequency ? AskFrequency() : AskAmplitude();
    return true;
  }
  if (event->type() == QEvent::ContextMenu) {
    const std::unique_ptr<QMenu> menu = MakeTextMenu(frequency);
    menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return false;
}

void TFuncGenDialog::keyPressEvent(QKeyEvent* event) {
  // The keys come here when the focused control has no use for them.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (mods == Qt::NoModifier && (event->key() == Qt::Key_F || event->key() == Qt::Key_A)) {
    event->key() == Qt::Key_F ? AskFrequency() : AskAmplitude();
    return;
  }
  TInstrumentDialog::keyPressEvent(event);
}

std::unique_ptr<QMenu> TFuncGenDialog::MakeTextMenu(bool frequency) {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("EntryMenu"));
  if (frequency) menu->addAction(tr("Set frequency..."), this, &TFuncGenDialog::AskFrequency);
  else menu->addAction(tr("Set amplitude..."), this, &TFuncGenDialog::AskAmplitude);
  return menu;
}

std::optional<double> TFuncGenDialog::AskValue(const QString& title, const QString& prompt, const QString& shown) {
  QInputDialog box(this);
  box.setObjectName(QStringLiteral("EntryDialog"));
  box.setWindowTitle(title);
  box.setInputMode(QInputDialog::TextInput);
  box.setLabelText(prompt);
  box.setTextValue(shown);
  // A text that is no value is kept for mending, with the reason above it.
  std::optional<double> value;
  while (box.exec() == QDialog::Accepted) {
    value = ParseEntryValue(box.textValue().toStdString());
    if (value) break;
    box.setLabelText(tr("\"%1\" is not a number.").arg(box.textValue()) + QLatin1Char('\n') + prompt);
  }
  // The keys go back to the generator, also where no window manager hands the focus back.
  activateWindow();
  return value;
}

void TFuncGenDialog::AskFrequency() {
  const std::optional<double> hz =
      AskValue(tr("Set frequency"), tr("Frequency in Hz (30.2 to 7240.3, \"1.5k\" for 1500):"),
               FreqText->text().trimmed().section(QLatin1Char(' '), 0, 0));
  if (hz) SetFrequency(*hz);
}

void TFuncGenDialog::AskAmplitude() {
  const std::optional<double> vpp = AskValue(tr("Set amplitude"), tr("Amplitude in V-pp (0.00 to 4.50):"),
                                             AmplText->text().trimmed().section(QLatin1Char(' '), 0, 0));
  if (vpp) SetAmplitude(*vpp);
}

void TFuncGenDialog::SetFrequency(double hz) {
  TakeEntry(freqEnds_, FreqPositionOf(hz), "Above the highest frequency", "Below the lowest frequency", FreqText);
}

void TFuncGenDialog::SetAmplitude(double vpp) {
  TakeEntry(amplEnds_, AmplPositionOf(vpp), "Above the largest amplitude", "Below the smallest amplitude", AmplText);
}

void TFuncGenDialog::TakeEntry(TScrollEnds* ends, const EntryPosition& at, const char* above, const char* below,
                               const QLabel* text) {
  if (!ends) return;
  ends->Take(at.Position);
  if (at.Place == EntryPosition::Where::kInside) return;
  const std::string which = at.Place == EntryPosition::Where::kAboveTop ? above : below;
  Desktop().ShowStatus(which + ": set to " + text->text().trimmed().toStdString(), kBeyondStatusMs);
}

void TFuncGenDialog::Poll() {
  {
    const TLineReader reader(Line(), ReaderName());
    Line().DrainComm();
  }
  // The generator shows no readout; its title is where a lost line is told.
  ShowInTitle(QString::fromStdString(Line().LostLineText()));
}

void TFuncGenDialog::RecallSettings() {
  const std::string path = InstrumentSettingsPath();
  if (path.empty()) return;
  kept_ = LoadInstrumentSettings(path);
  if (!kept_.RememberSettings) return;
  AmplBar->setValue(kept_.FuncGen.AmplPosition);
  FreqBar->setValue(kept_.FuncGen.FreqPosition);
  QRadioButton* const waves[] = {SineWave, TriangleWave, SquareWave, SawtoothWave};
  waves[kept_.FuncGen.Waveform]->setChecked(true);
}

void TFuncGenDialog::done(int result) {
  // Only a dialog that was set up has settings of its own to keep.
  if (kept_.RememberSettings && amplEnds_) {
    const std::array<bool, 4> selected{SineWave->isChecked(), TriangleWave->isChecked(), SquareWave->isChecked(),
                                       SawtoothWave->isChecked()};
    kept_.FuncGen = {WaveformCode(selected), AmplBar->value(), FreqBar->value()};
    std::string detail;
    if (!SaveInstrumentSettings(InstrumentSettingsPath(), kept_, &detail))
      Desktop().ShowStatus("Cannot keep the instruments' settings: " + detail);
  }
  TInstrumentDialog::done(result);
}

void TFuncGenDialog::ShowFrequency() {
  SetText(FreqText, model_.TakeFreqPosition(FreqBar->sliderPosition()));
}

void TFuncGenDialog::ShowAmplitude() {
  SetText(AmplText, model_.TakeAmplPosition(AmplBar->sliderPosition()));
}

void TFuncGenDialog::AmplScrolled() {
  ShowAmplitude();
  SendSettings();
}

void TFuncGenDialog::FreqScrolled() {
  ShowFrequency();
  SendSettings();
}

void TFuncGenDialog::SendSettings() {
  const std::array<bool, 4> selected{SineWave->isChecked(), TriangleWave->isChecked(),
                                     SquareWave->isChecked(), SawtoothWave->isChecked()};
  SendCommandLine(Line(), model_.CommandFields(WaveformCode(selected)));
}

}  // namespace marlix
