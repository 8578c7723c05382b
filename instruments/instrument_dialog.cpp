#include "instrument_dialog.h"

#include <QAbstractButton>
#include <QMetaObject>

#include "desktop_services.h"
#include "window_handle.h"

namespace marlix {
namespace {

/** The template of an instrument, which the program names itself: an unknown name is a fault of
    the program and stops it here rather than at its first control. */
const TDialogTemplate& TemplateOf(std::string_view resourceName) {
  const TDialogTemplate* found = FindDialogTemplate(resourceName);
  if (!found)
    qFatal("There is no dialog template %.*s", static_cast<int>(resourceName.size()), resourceName.data());
  return *found;
}

// The name of a board program's traffic on the line, by its digit.
std::string ProgramName(char programDigit) {
  switch (programDigit) {
    case '1': return "oscilloscope";
    case '2': return "spectrum analyzer";
    case '3': return "function generator";
    default: return std::string("program ") + programDigit;
  }
}

}  // namespace

TInstrumentDialog::TInstrumentDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName,
                                     unsigned long helpContextId)
    : QDialog(parent),
      line_(line),
      controls_(BuildDialog(*this, TemplateOf(resourceName))),
      caption_(windowTitle()),
      helpContextId_(helpContextId) {
  setModal(true);
  PlaceDialog(*this, TemplateOf(resourceName), parent);
}

TInstrumentDialog::~TInstrumentDialog() {
  // What the instrument read since its last mark is summed up as it goes.
  const TLineReader reader(line_, readerName_);
  line_.MarkTraffic(readerName_);
}

void TInstrumentDialog::RunHandshake(char programDigit) {
  readerName_ = ProgramName(programDigit);
  const TLineReader reader(line_, readerName_);
  // The dialog's window does not exist yet: the message box of a silent board has no owner.
  StartupResult = line_.SelectBoardProgram(nullptr, programDigit);
}

void TInstrumentDialog::ShowInTitle(const QString& text) {
  const QString title = text.isEmpty() ? caption_ : caption_ + QStringLiteral(" \u2014 ") + text;
  if (title != windowTitle()) setWindowTitle(title);
}

void TInstrumentDialog::OnClicked(int buttonId, std::function<void()> operation) {
  connect(Control<QAbstractButton>(buttonId), &QAbstractButton::clicked, this,
          [operation = std::move(operation)] { operation(); });
}

void TInstrumentDialog::SetUpOnce() {
  if (setUp_) return;
  setUp_ = true;
  SetupWindow();
}

int TInstrumentDialog::exec() {
  SetUpOnce();
  if (ended_) return result();
  return QDialog::exec();
}

void TInstrumentDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  inShowEvent_ = true;
  SetUpOnce();
  inShowEvent_ = false;
}

void TInstrumentDialog::done(int result) {
  ended_ = true;
  QDialog::done(result);
}

void TInstrumentDialog::CloseWindow() {
  // A dialog cannot be hidden from inside its own showing; it ends as soon as that is over.
  if (inShowEvent_) {
    QMetaObject::invokeMethod(this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    return;
  }
  done(QDialog::Rejected);
}

void TInstrumentDialog::Exit() {
  line_.Write("R");
  endedByExit_ = true;
  CloseWindow();
}

void TInstrumentDialog::Help() {
  Desktop().WinHelp(HandleOf(this), kInstrumentHelpFile, kHelpContext, helpContextId_);
}

}  // namespace marlix
