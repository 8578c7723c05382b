#include "funcgen_dialog.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "board_line.h"
#include "board_link.h"
#include "command_line.h"
#include "help_window.h"

namespace marlix {
namespace {

/**
 * Finds where the scroll actions on one bar end, and tells the user what the bar's position
 * stands for while the mouse holds it. Owned by the bar.
 *
 * Qt moves the position at every step of an action (each auto-repeated step of a held arrow,
 * each move of a dragged thumb), so the ends are found here: the release of the mouse button
 * that pressed on the bar, or the thumb's release when something else put it down; each
 * step of the keyboard or the wheel, which is an action of its own; and a new position that no
 * action made (the bar's menu, "Scroll here"). Each end calls `ended` once.
 */
class TScrollEnds final : public QObject {
 public:
  TScrollEnds(QScrollBar* bar, std::function<void()> ended, std::function<ScrollReading(int)> reading)
      : QObject(bar), bar_(bar), ended_(std::move(ended)), reading_(std::move(reading)),
        taken_(bar->sliderPosition()) {
    bar_->installEventFilter(this);
    bar_->setToolTip(TipOf(taken_));
    connect(bar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
      // The position has moved already; the value follows once the action is over.
      if (action != QAbstractSlider::SliderNoAction && !Held()) End();
    });
    connect(bar_, &QAbstractSlider::valueChanged, this, [this] {
      if (Held()) ShowTip();
      else if (bar_->sliderPosition() != taken_) End();
    });
    connect(bar_, &QAbstractSlider::sliderPressed, this, [this] { ShowTip(); });
    connect(bar_, &QAbstractSlider::sliderReleased, this, [this] {
      if (!mouseHeld_) End();
    });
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
  std::function<ScrollReading(int)> reading_;
  int taken_;  // the position that the last end took
  bool mouseHeld_ = false;
  bool tipShown_ = false;  // the tooltip of a hold is up
};

}  // namespace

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

TFuncGenDialog::TFuncGenDialog(QWidget* parent, std::string_view resourceName)
    : TInstrumentDialog(parent, resourceName, kFuncGenHelpContext) {
  OnClicked(108, [this] { Exit(); });
  OnClicked(111, [this] { Help(); });
  // Qt has selected the clicked button before it tells of the click, also when the button was
  // selected already.
  for (const int id : {101, 102, 103, 104}) OnClicked(id, [this] { SendSettings(); });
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
  ShowFrequency();
  ShowAmplitude();
  SineWave->setChecked(true);
  // Only now: the ranges and positions set above end no scroll action.
  new TScrollEnds(AmplBar, [this] { AmplScrolled(); }, AmplReading);
  new TScrollEnds(FreqBar, [this] { FreqScrolled(); }, FreqReading);
  SendSettings();
}

void TFuncGenDialog::Poll() {
  DrainComm();
  // The generator shows no readout; its title is where a lost line is told.
  ShowInTitle(QString::fromStdString(LostLineText()));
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
  SendCommandLine(CommId, model_.CommandFields(WaveformCode(selected)));
}

}  // namespace marlix
