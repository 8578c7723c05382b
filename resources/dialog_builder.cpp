#include "dialog_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <qdrawutil.h>

#include "qt_text.h"

namespace marlix {
namespace {

constexpr int kIconPixels = 32;

int Pixels(int dialogUnits) { return dialogUnits * kPixelsPerDialogUnit; }

/**
 * A group box drawn as a template places it: an etched frame over the whole rectangle but for
 * its top line, which runs through the middle of the title's line, and the title on that line
 * near its left end. The styles' own group boxes set the frame below a title line of their
 * own, across the controls that the template puts just under the rectangle's top.
 */
class TGroupFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

  /** Where the frame's top line runs, in the box's own pixels. */
  int FrameTop() const { return QFontMetrics(font()).height() / 2; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    qDrawShadeRect(&painter, rect().adjusted(0, FrameTop(), 0, 0), palette(), true, 1);
    if (title().isEmpty()) return;
    // The title stands on the line, with a gap of the dialog's background either side.
    const QRect text(kTitleIndent, 0, metrics.horizontalAdvance(title()) + 2 * kTitleGap, metrics.height());
    painter.fillRect(text, palette().color(QPalette::Window));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, title());
  }

 private:
  static constexpr int kTitleIndent = 8;
  static constexpr int kTitleGap = 2;
};

/** Enter and Return press the push button that has the focus. */
class TEnterPresses : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
  }
};

/**
 * Tab and Shift+Tab go to the next or the previous tab stop of the template, in its order,
 * skipping those that are hidden or disabled. Qt's own chain would pass over every radio button
 * of an exclusive group but the checked one; here each of them is a stop of its own, and the
 * group still keeps one button checked. From a control that is no stop (a scroll bar the mouse
 * gave the focus), Tab goes on from where that control stands in the template.
 */
class TTabChain : public QObject {
 public:
  explicit TTabChain(QObject* parent) : QObject(parent) {}

  /** Every control that takes input, in template order, and whether Tab stops at it. */
  void Add(QWidget* control, bool stop) {
    controls_.push_back({control, stop});
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Tab and Alt+Tab belong to others; only plain Tab and Shift+Tab (Backtab) walk.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    const bool backward = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && !forward);
    if (!forward && !backward) return false;
    QWidget* next = Next(static_cast<QWidget*>(watched), forward);
    if (!next) return false;
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

 private:
  struct Entry {
    QWidget* control;
    bool stop;
  };

  QWidget* Next(QWidget* from, bool forward) const {
    const auto it = std::find_if(controls_.begin(), controls_.end(), [from](const Entry& e) { return e.control == from; });
    if (it == controls_.end()) return nullptr;
    const size_t n = controls_.size();
    const size_t at = static_cast<size_t>(it - controls_.begin());
    for (size_t step = 1; step <= n; ++step) {
      const Entry& e = controls_[forward ? (at + step) % n : (at + n - step) % n];
      if (e.stop && e.control->isVisible() && e.control->isEnabled()) return e.control;
    }
    return nullptr;
  }

  std::vector<Entry> controls_;
};

QPixmap IconPixmap(std::string_view name) {
  QIcon icon;
  const QDir dir(QStringLiteral(":/") + FromLatin1(name));
  for (const QString& file : dir.entryList(QDir::Files)) icon.addFile(dir.filePath(file));
  return icon.pixmap(kIconPixels, kIconPixels);
}

QLabel* MakeText(QDialog& dialog, const TDialogControl& c, Qt::Alignment alignment) {
  auto* label = new QLabel(FromLatin1(c.Text), &dialog);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment | Qt::AlignTop);
  label->setWordWrap(false);
  return label;
}

QPushButton* MakeButton(QDialog& dialog, const TDialogControl& c, QObject* enterPresses) {
  auto* button = new QPushButton(FromLatin1(c.Text), &dialog);
  // Qt would otherwise make the first button of the dialog the one Enter presses anywhere.
  button->setAutoDefault(false);
  button->setDefault(c.Kind == TControlKind::DefPushButton);
  button->installEventFilter(enterPresses);
  // A button lower than a line of the dialog's font (the oscilloscope's 5-unit arrows) gets a
  // font that fits it, so that its text is not cut off.
  const int height = Pixels(c.Cy);
  const QFontMetrics metrics(button->font());
  if (metrics.height() + 4 > height) {
    QFont small = button->font();
    small.setPixelSize(std::max(height - 1, 6));
    button->setFont(small);
  }
  return button;
}

QWidget* MakeControl(QDialog& dialog, const TDialogControl& c, QObject* enterPresses) {
  switch (c.Kind) {
    case TControlKind::PushButton:
    case TControlKind::DefPushButton:
      return MakeButton(dialog, c, enterPresses);
    case TControlKind::GroupBox: {
      auto* box = new TGroupFrame(FromLatin1(c.Text), &dialog);
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      return box;
    }
    case TControlKind::AutoRadioButton:
      return new QRadioButton(FromLatin1(c.Text), &dialog);
    case TControlKind::AutoCheckBox:
      return new QCheckBox(FromLatin1(c.Text), &dialog);
    case TControlKind::LeftText:
      return MakeText(dialog, c, Qt::AlignLeft);
    case TControlKind::CenterText:
      return MakeText(dialog, c, Qt::AlignHCenter);
    case TControlKind::RightText:
      return MakeText(dialog, c, Qt::AlignRight);
    case TControlKind::BlackFrame: {
      auto* frame = new QFrame(&dialog);
      frame->setFrameStyle(QFrame::Box | QFrame::Plain);
      frame->setLineWidth(1);
      QPalette palette = frame->palette();
      palette.setColor(QPalette::WindowText, Qt::black);
      frame->setPalette(palette);
      frame->setAttribute(Qt::WA_TransparentForMouseEvents);
      return frame;
    }
    case TControlKind::ScrollBar:
      return new QScrollBar((c.Style & kSbsVert) ? Qt::Vertical : Qt::Horizontal, &dialog);
    case TControlKind::Icon: {
      auto* label = new QLabel(&dialog);
      label->setPixmap(IconPixmap(c.Text));
      return label;
    }
  }
  return nullptr;
}

bool TakesInput(TControlKind kind) {
  switch (kind) {
    case TControlKind::PushButton:
    case TControlKind::DefPushButton:
    case TControlKind::AutoRadioButton:
    case TControlKind::AutoCheckBox:
    case TControlKind::ScrollBar:
      return true;
    default:
      return false;
  }
}

Qt::WindowFlags FlagsOf(uint32_t style) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if ((style & kWsCaption) == kWsCaption) flags |= Qt::WindowTitleHint;
  else flags |= Qt::FramelessWindowHint;
  if (style & kWsSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  // A template's dialog has a fixed size: nothing to maximize or minimize it with.
  flags |= Qt::MSWindowsFixedSizeDialogHint;
  flags &= ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint);
  return flags;
}

}  // namespace

QWidget* TDialogControls::Find(int id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

void TDialogControls::NotInTemplate(int id, const char* kind) {
  qFatal("The dialog template has no control %d of the kind %s", id, kind);
}

void PlaceDialog(QDialog& dialog, const TDialogTemplate& t, QWidget* owner) {
  if (!owner) return;
  // A pop-up's position counts from its owner's client area, below the menu bar.
  QWidget* client = owner;
  if (auto* main = qobject_cast<QMainWindow*>(owner->window()); main && main->centralWidget())
    client = main->centralWidget();
  dialog.move(client->mapToGlobal(QPoint(Pixels(t.X), Pixels(t.Y))));
}

TDialogControls BuildDialog(QDialog& dialog, const TDialogTemplate& t) {
  TDialogControls controls;
  dialog.setWindowTitle(FromLatin1(t.Caption));
  dialog.setWindowFlags(FlagsOf(t.Style));
  dialog.setFixedSize(Pixels(t.Cx), Pixels(t.Cy));
  auto* enterPresses = new TEnterPresses(&dialog);
  auto* tabChain = new TTabChain(&dialog);

  QWidget* previousStop = nullptr;
  for (const TDialogControl& c : t.Controls) {
    QWidget* widget = MakeControl(dialog, c, enterPresses);
    widget->setGeometry(Pixels(c.X), Pixels(c.Y), Pixels(c.Cx), Pixels(c.Cy));
    if (c.Kind == TControlKind::Icon && (c.Cx == 0 || c.Cy == 0)) widget->resize(kIconPixels, kIconPixels);
    widget->setProperty("controlId", static_cast<int>(c.Id));
    if (c.Id != kNoControlId) {
      widget->setObjectName(QStringLiteral("Control%1").arg(c.Id));
      controls.byId_[c.Id] = widget;
    }

    if (!TakesInput(c.Kind)) {
      widget->setFocusPolicy(Qt::NoFocus);
    } else if (c.Style & kWsTabStop) {
      widget->setFocusPolicy(Qt::StrongFocus);
      if (previousStop) QWidget::setTabOrder(previousStop, widget);
      previousStop = widget;
      tabChain->Add(widget, true);
    } else {
      widget->setFocusPolicy(Qt::ClickFocus);
      tabChain->Add(widget, false);
    }
    controls.inOrder_.push_back(widget);
  }

  // The template's groups, not the common parent, decide which radio buttons exclude each other.
  for (const std::vector<size_t>& places : RadioGroups(t)) {
    auto* group = new QButtonGroup(&dialog);
    group->setExclusive(true);
    for (const size_t place : places)
      group->addButton(static_cast<QRadioButton*>(controls.inOrder_[place]), t.Controls[place].Id);
    controls.radioGroups_.push_back(group);
  }
  return controls;
}

}  // namespace marlix
