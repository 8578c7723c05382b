#include "qt_desktop.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>
#include <QStyle>

#include "program_start.h"

namespace marlix {

namespace {

// A flat button whose face is the widget laid out in it: a label draws port names as they are,
// where a button's own text would take an '&' in them for a shortcut.
class TFaceButton : public QToolButton {
 public:
  using QToolButton::QToolButton;
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QToolButton::sizeHint(); }
  QSize minimumSizeHint() const override {
    return layout() ? layout()->minimumSize() : QToolButton::minimumSizeHint();
  }
};

QMessageBox::Icon IconOf(unsigned style) {
  switch (style & 0xF0u) {
    case kMbIconStop: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case kMbIconExclamation: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int CaptionWidth(const QString& caption, const QWidget* box) {
  // Title bars commonly set their caption in the bold desktop font.
  QFont font = QApplication::font();
  font.setBold(true);
  const QStyle* style = box ? box->style() : QApplication::style();
  const int buttons = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
  // The caption, the window's icon before it and its close and other buttons after it, the
  // frame either side.
  return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarButtons * std::max(buttons, 24) + 16;
}

int TQtDesktop::MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                           unsigned style) {
  // The system's texts part sentences with "\n\r"; the box wants plain line breaks.
  QString body = TextOf(text);
  body.remove(QLatin1Char('\r'));
  QMessageBox box(IconOf(style), TextOf(caption), body, QMessageBox::Ok, WidgetOf(owner));
  // File names, port names and the board's text are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  // A box sizes itself to its text; a short text under a long caption would clip the caption.
  // The box keeps its own minimum, so the width goes in as a row of its grid.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle(), &box), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  box.exec();
  return kIdOk;
}

void TQtDesktop::ShowStatus(const std::string& text, int timeoutMs) {
  if (timeoutMs != 0) {
    // Qt keeps a message of time-out 0 until it is cleared.
    if (statusBar_) statusBar_->showMessage(TextOf(text), timeoutMs > 0 ? timeoutMs : 0);
    return;
  }
  standing_ = TextOf(text);
  if (statusBar_) statusBar_->clearMessage();
  if (label_) label_->setText(standing_);
}

void TQtDesktop::ClearStatus(const std::string& text) {
  if (statusBar_ && statusBar_->currentMessage() == TextOf(text)) statusBar_->clearMessage();
}

void TQtDesktop::WaitCursor(bool on) {
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++waitDepth_;
  } else if (waitDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --waitDepth_;
  }
}

void TQtDesktop::WinHelp(WindowHandle owner, const std::string&, unsigned command, unsigned long data) {
  const QString page = HelpPageOf(command, data);
  if (page.isEmpty()) return;
  if (!help_) help_ = std::make_unique<THelpWindow>();
  help_->ShowPage(page, WidgetOf(owner));
}

bool TQtDesktop::WinExec(const std::string& commandLine, std::string* error) {
  std::string reason;
  if (StartProgram(commandLine, &reason)) return true;
  const std::vector<std::string> args = SplitCommandLine(commandLine);
  const std::string name = args.empty() ? std::string("the tool") : args.front();
  ShowStatus("Could not start " + name + ": " + reason, kStartFailureStatusMs);
  if (error) *error = reason;
  return false;
}

void TQtDesktop::AttachStatusBar(QStatusBar* statusBar) {
  statusBar_ = statusBar;
  if (!statusBar_) return;
  button_ = new TFaceButton(statusBar_);
  button_->setObjectName(QStringLiteral("PortButton"));
  button_->setAutoRaise(true);
  button_->setFocusPolicy(Qt::NoFocus);
  auto* face = new QHBoxLayout(button_);
  face->setContentsMargins(0, 0, 0, 0);
  label_ = new QLabel(standing_, button_);
  label_->setObjectName(QStringLiteral("LineStatus"));
  label_->setTextFormat(Qt::PlainText);
  // Clicks go through the face to the button.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label_->setContentsMargins(4, 0, 4, 0);
  face->addWidget(label_);
  statusBar_->addWidget(button_);
}

}  // namespace marlix
