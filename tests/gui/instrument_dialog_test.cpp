// What the three instrument dialogs share, as tables over the instruments: their controls
// stand where their templates put them, a silent board or no port closes them at once, and
// Escape or the window's close ends them without the "R" that Exit sends.

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "controls_menu.h"
#include "funcgen_dialog.h"
#include "gui_support.h"
#include "instrument_dialog_test.h"
#include "modal_watch.h"
#include "named_case.h"
#include "scope_dialog.h"
#include "spectrum_dialog.h"

namespace marlix::test {
namespace {

// Opens the scope, spectrum analyzer and function generator dialogs against a pseudo-terminal and
// checks their layout, tab order, frames, placement and ways of ending. An Instrument entry holds
// what differs between the dialogs, the case tables point to these entries, and parameterized
// fixtures run the same test bodies over the rows. The template tests go through OpenWith, which
// shows the dialog without a loop of its own, so the body continues beside the open dialog. The
// other tests go through the window's Dispatch and act on a shown dialog from an OnModal callback.
// Bytes must be taken from the board in the order sent: first opening, then shown, then whatever a
// test provokes.
template <class Dialog>
std::unique_ptr<TInstrumentDialog> Make(TMarlixWindow* window, const char* dialogTemplate) {
  // The pointer to the derived dialog converts to one to TInstrumentDialog on return, which gives
  // the instantiations one signature that a plain function pointer can hold.
  return std::make_unique<Dialog>(window, window->Line(), dialogTemplate);
}

/** One instrument as the Instruments command runs it. */
struct Instrument {
  const char* name;
  int command;
  const char* dialogTemplate;
  const char* opening;  // what the program sends until the dialog shows: the handshake's "R" and the program
  // Empty when showing sends nothing; the tests then ask the board for zero bytes and compare with
  // an empty string.
  const char* shown;    // what the dialog sends as it shows
  std::unique_ptr<TInstrumentDialog> (*make)(TMarlixWindow*, const char*);
};

const Instrument kScope{"Scope", kCmScope, "DIALOG_OSC", "RP1", "", Make<TScopeDialog>};
const Instrument kSpectrum{"Spectrum", kCmSpectrum, "DIALOG_SPA", "RP2", "", Make<TSpectrumDialog>};
// The only entry here with bytes in shown: 17 characters that follow the 3 of the opening, so a
// test has to take 20 before the line is clear.
const Instrument kFuncGen{"FuncGen", kCmFuncGen, "DIALOG_FUNCGEN", "RP3", "P4000400000000000", Make<TFuncGenDialog>};

// --- Controls from the template ----------------------------------------------------------------

struct ControlRow {
  int id;
  // Relative to the control's parent, as QWidget::geometry() gives it, not to the screen.
  QRect pixels;
  const char* text;
};

struct TemplateCase : NamedCase {
  const Instrument* instrument;
  const char* title;
  // The plot dialogs add kStripPixels to their 450 rows for the strip; the generator has no such
  // addition.
  QSize size;
  std::vector<ControlRow> rows;
  size_t controls;     // with the frames and notes that have no ids
  // Also the number of group boxes the frame test expects, so a box without a radio group would
  // break that test.
  size_t radioGroups;
  // Template order need not be numeric: in the Spectrum row 123 comes before 122. Ids that are
  // listed in rows but take no Tab focus, such as the group box 103, are absent.
  std::vector<int> tabOrder;  // from the first tab stop on
  QPoint place;               // of the dialog, in pixels from the main window's client area
};

const TemplateCase kTemplateCases[] = {
    {"Scope", &kScope, "Oscilloscope", {630, 450 + kStripPixels},
     {{101, {556, 398, 50, 20}, "Exit"}, {102, {556, 422, 50, 20}, "Start"},
      {103, {278, 372, 270, 70}, "Trigger"}, {106, {288, 404, 30, 10}, "^"},
      {109, {168, 418, 74, 20}, "Single"}, {121, {418, 382, 124, 20}, "Auto Trigger On"},
      {123, {552, 372, 62, 16}, "Recv 1"}},
     31, 3, {101, 102, 104, 105, 106, 107, 109, 110, 112, 113, 114, 115, 116, 117, 120, 121, 122}, {0, 0}},
    {"Spectrum", &kSpectrum, "Spectrum Analyzer", {630, 450 + kStripPixels},
     {{103, {278, 372, 270, 72}, "Amplitude Display"},
      {105, {286, 418, 256, 20}, "Log Amplitude - display uncalibrated"},
      {111, {26, 372, 122, 72}, "Persistence"}, {121, {38, 392, 90, 16}, "Off"},
      {123, {38, 424, 90, 18}, "Integrate"}, {122, {38, 408, 90, 16}, "Max Hold"},
      {116, {36, 338, 30, 10}, "^"}, {124, {556, 350, 50, 20}, "Port"},
      {125, {552, 372, 62, 16}, "Recv 1"}, {118, {394, 344, 126, 16}, " 0.8 v/div"}},
     27, 3, {101, 102, 104, 105, 109, 110, 121, 123, 122, 114, 115, 116, 117, 120, 124}, {0, 0}},
    {"FuncGen", &kFuncGen, "Function Generator", {406, 278},
     {{108, {334, 222, 48, 28}, "Exit"}, {111, {258, 222, 48, 28}, "Help"},
      {101, {226, 62, 134, 24}, "Sine wave"}, {104, {226, 158, 140, 24}, "Sawtooth wave"},
      {105, {214, 28, 166, 168}, "Waveform type"}, {109, {8, 208, 78, 16}, " 2.25 V-pp"},
      {110, {108, 208, 82, 16}, "3861.5 Hz."}},
     15, 1, {108, 101, 102, 103, 104, 111}, {26, 58}},
};

class InstrumentTemplate : public InstrumentDialogTest, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(InstrumentTemplate, ControlsStandWhereTheTemplatePutsThemAtTwoPixelsAUnit) {
  const TemplateCase& c = GetParam();
  const Instrument& instrument = *c.instrument;
  // OpenWith sends the prompt before it calls the lambda, because the handshake's answer has to be
  // waiting while the dialog is constructed. It also takes and checks the opening bytes, so only
  // those of shown are left for the next line.
  auto dialog = OpenWith<TInstrumentDialog>([&] { return instrument.make(window, instrument.dialogTemplate); },
                                            instrument.opening);
  EXPECT_EQ(board.Receive(std::string(instrument.shown).size()), instrument.shown);
  EXPECT_EQ(dialog->size(), c.size);
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
  for (const ControlRow& r : c.rows) {
    // Controls are found by object name, "Control" and the id, so 101 is looked up as
    // "Control101".
    QWidget* control = dialog->findChild<QWidget*>(QStringLiteral("Control%1").arg(r.id));
    ASSERT_NE(control, nullptr) << r.id;
    EXPECT_EQ(control->geometry(), r.pixels) << r.id;
    EXPECT_TRUE(control->isVisible()) << r.id;
    QString text;
    // A control that is none of these three kinds leaves text empty and fails against a row that
    // names a text.
    if (auto* b = qobject_cast<QAbstractButton*>(control)) text = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(control)) text = g->title();
    else if (auto* l = qobject_cast<QLabel*>(control)) text = l->text();
    EXPECT_EQ(text.toStdString(), r.text) << r.id;
  }
  EXPECT_EQ(dialog->Controls().InOrder().size(), c.controls);
  EXPECT_EQ(dialog->Controls().RadioGroups().size(), c.radioGroups);

  // Tab goes through the tab stops in template order.
  std::vector<int> order;
  QWidget* w = dialog->findChild<QWidget*>(QStringLiteral("Control%1").arg(c.tabOrder.front()));
  // The focus chain is a ring that also holds widgets Tab skips, hence the policy test and the
  // stop when the first id comes round again. The limit of 40 steps ends the walk if that id never
  // returns. A tab stop without a controlId reads as 0 and spoils the comparison.
  for (int i = 0; i < 40 && w; ++i, w = w->nextInFocusChain()) {
    const int id = w->property("controlId").toInt();
    if (w->focusPolicy() & Qt::TabFocus) {
      if (!order.empty() && id == order.front()) break;
      order.push_back(id);
    }
  }
  EXPECT_EQ(order, c.tabOrder);
}

TEST_P(InstrumentTemplate, TabKeysVisitEveryTabStopRadioButtonsIncludedInTemplateOrder) {
  const TemplateCase& c = GetParam();
  const Instrument& instrument = *c.instrument;
  auto dialog = OpenWith<TInstrumentDialog>([&] { return instrument.make(window, instrument.dialogTemplate); },
                                            instrument.opening);
  dialog->activateWindow();
  QWidget* first = dialog->findChild<QWidget*>(QStringLiteral("Control%1").arg(c.tabOrder.front()));
  ASSERT_NE(first, nullptr);
  first->setFocus();
  // The walk below sends its keys to the focus widget and dereferences it at once, so the focus
  // must have arrived first.
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == first; })) << "the dialog has the keyboard";
  // Each press goes to whatever has the focus, as the keyboard's would.
  const auto walk = [&](int key) {
    // The starting control is recorded before any key, so a walk over n tab stops gives n + 1 ids.
    // The generator's 6 stops give 108, 101, 102, 103, 104, 111, 108.
    std::vector<int> visited{QApplication::focusWidget()->property("controlId").toInt()};
    for (size_t i = 0; i < c.tabOrder.size(); ++i) {
      Press(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      visited.push_back(QApplication::focusWidget() ? QApplication::focusWidget()->property("controlId").toInt() : 0);
    }
    return visited;
  };
  std::vector<int> forward = c.tabOrder;
  forward.push_back(c.tabOrder.front());  // and round again
  EXPECT_EQ(walk(Qt::Key_Tab), forward);
  // The forward walk ends on the first tab stop, which is where this one begins. For the generator
  // that is 108, 111, 104, 103, 102, 101, 108.
  const std::vector<int> backward(forward.rbegin(), forward.rend());
  EXPECT_EQ(walk(Qt::Key_Backtab), backward);
  // The radio groups still keep one button checked each.
  for (const QButtonGroup* group : dialog->Controls().RadioGroups()) EXPECT_NE(group->checkedButton(), nullptr);
}

TEST_P(InstrumentTemplate, OpensWhereTheTemplatePlacesItWithoutAMaximizeButton) {
  const TemplateCase& c = GetParam();
  const Instrument& instrument = *c.instrument;
  // Away from the screen's corner, so that a dialog placed in screen coordinates instead of the
  // window's would not pass.
  window->move(100, 80);
  auto dialog = OpenWith<TInstrumentDialog>([&] { return instrument.make(window, instrument.dialogTemplate); },
                                            instrument.opening);
  // The central widget's corner is the client area's origin, below any menu bar; the generator is
  // expected 26 pixels right of it and 58 below.
  const QPoint client = window->centralWidget()->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(dialog->pos(), client + c.place);
  const Qt::WindowFlags flags = dialog->windowFlags();
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  if (qobject_cast<TPlotDialog*>(dialog.get())) {
    // A plot can be enlarged, never made smaller than its template and strip.
    EXPECT_EQ(dialog->minimumSize(), c.size);
    EXPECT_GT(dialog->maximumSize().width(), c.size.width());
    EXPECT_GT(dialog->maximumSize().height(), c.size.height());
  } else {
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "a fixed size";
  }
}

TEST_P(InstrumentTemplate, GroupBoxFramesStandAtTheirRectanglesAndCrossNoControl) {
  const TemplateCase& c = GetParam();
  const Instrument& instrument = *c.instrument;
  auto dialog = OpenWith<TInstrumentDialog>([&] { return instrument.make(window, instrument.dialogTemplate); },
                                            instrument.opening);
  // The picture has the dialog's own coordinates, so a box's geometry can index its pixels
  // directly.
  const QImage shot = dialog->grab().toImage();
  const QRgb background = dialog->palette().color(QPalette::Window).rgb();
  int boxes = 0;
  for (const QGroupBox* box : dialog->findChildren<QGroupBox*>()) {
    ++boxes;
    const QRect r = box->geometry();
    const std::string name = box->title().toStdString();
    // Down the box's right part, clear of its title: the first row drawn is the top line.
    const int x = r.right() - 4;
    // Scans down one column until the colour changes. For the scope's Trigger box, {278, 372, 270,
    // 70}, right() is 547, so the column is 543 and the line must be found in rows 373 to 383.
    int top = r.top();
    while (top < r.bottom() && shot.pixel(x, top) == background) ++top;
    EXPECT_GT(top, r.top()) << name << ": the line runs through the title's middle, inside the rectangle";
    EXPECT_LT(top, r.top() + 12) << name;
    // The other lines are at the rectangle's edges.
    EXPECT_NE(shot.pixel(r.left(), r.center().y()), background) << name << ": left line";
    // QRect's right() and bottom() are the last column and row inside the rectangle, so these
    // pixels belong to the box.
    EXPECT_NE(shot.pixel(r.right(), r.center().y()), background) << name << ": right line";
    EXPECT_NE(shot.pixel(r.center().x(), r.bottom()), background) << name << ": bottom line";
    // The title stands on the top line, near its left end.
    bool titleDrawn = false;
    // Looks only at columns 8 to 39 from the left edge and down to 5 rows below the line. A pixel
    // counts when it is more than 60 grey levels darker than the background, so faint shading is
    // not taken for a title.
    for (int tx = r.left() + 8; tx < r.left() + 40 && !titleDrawn; ++tx)
      for (int ty = r.top(); ty < top + 6 && !titleDrawn; ++ty)
        titleDrawn = qGray(shot.pixel(tx, ty)) < qGray(background) - 60;
    EXPECT_TRUE(titleDrawn) << name;
    // No control within the box lies across its top line.
    for (const QWidget* control : dialog->Controls().InOrder()) {
      // A rectangle contains itself, so without the first test a listed box would be compared with
      // its own line and fail. Controls that are not wholly inside belong to no check of this box.
      if (control == box || !r.contains(control->geometry())) continue;
      EXPECT_GT(control->geometry().top(), top)
          << name << ": the top line crosses control " << control->property("controlId").toInt();
    }
  }
  EXPECT_EQ(boxes, static_cast<int>(c.radioGroups));
}

INSTANTIATE_TEST_SUITE_P(Instruments, InstrumentTemplate, ::testing::ValuesIn(kTemplateCases),
                         CaseName());

// --- Ways out: a board that does not answer, Escape and the window's close --------------------

struct SilentCase : NamedCase {
  const Instrument* instrument;
  bool portOpen;  // a line to a board that never answers; else the port did not open
};

const SilentCase kSilentCases[] = {
    {"ScopeSilentLine", &kScope, true},       {"ScopeNoPort", &kScope, false},
    {"SpectrumSilentLine", &kSpectrum, true}, {"SpectrumNoPort", &kSpectrum, false},
    {"FuncGenSilentLine", &kFuncGen, true},   {"FuncGenNoPort", &kFuncGen, false},
};

// Built on GuiTest rather than the dialog fixture because the port setting differs by case, so the
// test has to start the window itself.
class SilentBoard : public GuiTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentBoard, DialogClosesAtOnceAfterTheWarning) {
  const SilentCase& c = GetParam();
  PtyMaster board;
  // Without a port the ini names one that cannot be opened; the pseudo-terminal still exists, so
  // the count of sent bytes can be checked either way.
  TMarlixWindow* window = Start(PortIni(c.portOpen ? board.SlavePath() : std::string("BadValue")));
  // Drops whatever the start reported, so that the single message expected below is the one from
  // the command.
  desktop.messages.clear();
  bool shown = false;
  // Needed only if the dialog does show: closing it lets Dispatch return, and the test fails on
  // shown instead of hanging.
  OnModal guard([&](QWidget* modal) {
    shown = true;
    modal->close();
  });
  ASSERT_TRUE(window->Dispatch(c.instrument->command));
  EXPECT_FALSE(shown) << "the dialog never shows itself";
  // Asserted, not merely expected, because the following lines index the first message.
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, "Marlix not responding.\n\rCheck serial connection.");
  EXPECT_EQ(desktop.messages[0].caption, "Communications Error");
  EXPECT_EQ(desktop.messages[0].style, kMbIconExclamation);
  EXPECT_EQ(desktop.messages[0].owner, nullptr);
  EXPECT_EQ(window->OpenInstrument(), nullptr);
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), c.portOpen ? "R" : "") << "the handshake's R, no line and no Exit";
}

INSTANTIATE_TEST_SUITE_P(Instruments, SilentBoard, ::testing::ValuesIn(kSilentCases),
                         CaseName());

struct EndCase : NamedCase {
  const Instrument* instrument;
  bool byEscape;  // else by the window's close
};

const EndCase kEndCases[] = {
    {"ScopeByEscape", &kScope, true},       {"ScopeByWindowClose", &kScope, false},
    {"SpectrumByEscape", &kSpectrum, true}, {"SpectrumByWindowClose", &kSpectrum, false},
    {"FuncGenByEscape", &kFuncGen, true},   {"FuncGenByWindowClose", &kFuncGen, false},
};

class EndsWithoutR : public InstrumentDialogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndsWithoutR, EscapeOrTheWindowsCloseSendsNothing) {
  const EndCase& c = GetParam();
  // Sent before Dispatch, which runs the handshake and the dialog before it returns and leaves no
  // later moment to answer.
  board.Send("Marlix> ");
  bool ran = false;
  OnModal watch([&](QWidget* modal) {
    ran = true;
    const std::string opening = std::string(c.instrument->opening) + c.instrument->shown;
    // Takes the start's bytes while the dialog is up, so that anything found on the line
    // afterwards was sent by the ending.
    EXPECT_EQ(board.Receive(opening.size()), opening);
    if (c.byEscape) Press(modal, Qt::Key_Escape);
    else modal->close();
  });
  ASSERT_TRUE(window->Dispatch(c.instrument->command));
  // Without this, a dialog that never showed could pass the checks below.
  EXPECT_TRUE(ran);
  // An "R" sent on the way out, as Exit does, would be found here.
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "");
  EXPECT_EQ(window->OpenInstrument(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Instruments, EndsWithoutR, ::testing::ValuesIn(kEndCases),
                         CaseName());

}  // namespace
}  // namespace marlix::test
