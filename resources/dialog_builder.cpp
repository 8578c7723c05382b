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
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

#include "qt_text.h"

namespace marlix {
namespace {

constexpr int kIconPixels = 32;

int Pixels(int dialogUnits) { return dialogUnits * kPixelsPerDialogUnit; }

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
      auto* box = new QGroupBox(FromLatin1(c.Text), &dialog);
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

TDialogControls BuildDialog(QDialog& dialog, const TDialogTemplate& t) {
  TDialogControls controls;
  dialog.setWindowTitle(FromLatin1(t.Caption));
  dialog.setWindowFlags(FlagsOf(t.Style));
  dialog.setFixedSize(Pixels(t.Cx), Pixels(t.Cy));
  auto* enterPresses = new TEnterPresses(&dialog);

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
    } else {
      widget->setFocusPolicy(Qt::ClickFocus);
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
