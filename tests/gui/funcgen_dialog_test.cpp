// The function generator dialog on the offscreen platform, with a pseudo-terminal playing the
// board: its controls from the template, its set-up, one command line per finished scroll
// action (arrow clicks, held arrows, shaft clicks, drags, keys), the waveform buttons, how it
// ends; and, on the emulated board, the generator's square wave on the oscilloscope's Loop T1.

#include <poll.h>

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comm.h"
#include "controls_menu.h"
#include "dialog_controls.h"
#include "funcgen_dialog.h"
#include "gui_support.h"
#include "instrument_dialog_test.h"
#include "modal_watch.h"
#include "named_case.h"
#include "qt_desktop.h"
#include "scope_dialog.h"

namespace marlix::test {
namespace {

constexpr char kInitialLine[] = "P4000400000000000";

void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}
void PressAt(QWidget* widget, QPoint at) { Mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
void MoveTo(QWidget* widget, QPoint at) { Mouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
void ReleaseAt(QWidget* widget, QPoint at) {
  Mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

/** The line that the dialog sends for the bars' positions and a waveform code. */
std::string LineFor(int amplPosition, int freqPosition, int waveform) {
  char line[24];
  std::snprintf(line, sizeof line, "P%04X%04X%04X0000", 0x8000 - amplPosition, 0x8000 - freqPosition, waveform);
  return line;
}

std::string Text(const QLabel* label) { return label->text().toStdString(); }

class FuncGenDialogTest : public InstrumentDialogTest {
 protected:
  /** Opens the generator and takes the line that its set-up sends as it shows. */
  std::unique_ptr<TFuncGenDialog> OpenGen() {
    auto gen = Open<TFuncGenDialog>("DIALOG_FUNCGEN", "RP3");
    EXPECT_EQ(board.Receive(17), kInitialLine);
    return gen;
  }

  /** True when nothing more has come from the program for a while. */
  bool NothingSent() {
    Spin(50);
    return NothingYet();
  }
  /** True when nothing more has come from the program: a write reaches the board's end at once.
      For checks while a mouse button is held, before the bar's auto-repeat could step. */
  bool NothingYet() { return board.TakeAvailable().empty(); }
};

// Where the other controls stand: instrument_dialog_test.cpp.
TEST_F(FuncGenDialogTest, TheBarsTheNotesAndTheWaveformGroupStandWhereTheTemplatePutsThem) {
  auto gen = OpenGen();
  struct BarRow {
    QScrollBar* bar;
    QRect pixels;
    int first, last;
  };
  for (const BarRow& r : {BarRow{gen->AmplBar, {42, 36, 18, 160}, 1, 32767},
                          BarRow{gen->FreqBar, {142, 36, 18, 160}, 2048, 32640}}) {
    ASSERT_NE(r.bar, nullptr);
    EXPECT_EQ(r.bar->orientation(), Qt::Vertical);
    EXPECT_EQ(r.bar->geometry(), r.pixels);
    EXPECT_EQ(r.bar->minimum(), r.first);
    EXPECT_EQ(r.bar->maximum(), r.last);
    EXPECT_EQ(r.bar->value(), 16384);
    EXPECT_FALSE(r.bar->focusPolicy() & Qt::TabFocus) << "the bars are no tab stops";
    // The thumb is nearer the top for a larger value.
    EXPECT_LT(ScrollBarPart(r.bar, QStyle::SC_ScrollBarSubLine).top(), ScrollBarPart(r.bar, QStyle::SC_ScrollBarAddLine).top());
  }
  const std::vector<QWidget*>& all = gen->Controls().InOrder();
  ASSERT_EQ(all.size(), 15u);
  EXPECT_EQ(qobject_cast<QLabel*>(all[13])->text().toStdString(), "Note: Amplitude is poorly");
  EXPECT_EQ(qobject_cast<QLabel*>(all[14])->text().toStdString(), "calibrated.  See Help.");

  ASSERT_EQ(gen->Controls().RadioGroups().size(), 1u);
  EXPECT_EQ(gen->Controls().RadioGroups()[0]->buttons().size(), 4);
}

TEST_F(FuncGenDialogTest, SetUpShowsTheTextsSelectsSineAndSendsItsLineOnce) {
  auto gen = OpenGen();
  EXPECT_EQ(Text(gen->FreqText), "3861.5 Hz.");
  EXPECT_EQ(Text(gen->AmplText), " 2.25 V-pp");
  EXPECT_TRUE(gen->SineWave->isChecked());
  for (const QRadioButton* off : {gen->TriangleWave, gen->SquareWave, gen->SawtoothWave})
    EXPECT_FALSE(off->isChecked()) << off->text().toStdString();
  EXPECT_EQ(gen->Model().FreqWord, 0x4000);
  EXPECT_EQ(gen->Model().AmplWord, 0x4000);
  EXPECT_TRUE(NothingSent()) << "set-up sends one line";
  gen->Poll();
  EXPECT_TRUE(NothingSent()) << "Poll only reads";
}

TEST_F(FuncGenDialogTest, EveryClickOnAWaveformSendsItsLineAlsoWhenItWasSelected) {
  auto gen = OpenGen();
  struct Row {
    int id;
    const char* line;
  };
  for (const Row& r : {Row{kFuncGenSquare, "P4000400000020000"}, Row{kFuncGenSquare, "P4000400000020000"},
                       Row{kFuncGenTriangle, "P4000400000010000"}, Row{kFuncGenSawtooth, "P4000400000030000"},
                       Row{kFuncGenSine, "P4000400000000000"}, Row{kFuncGenSine, "P4000400000000000"}}) {
    Click(gen.get(), r.id);
    EXPECT_EQ(board.Receive(17), r.line) << r.id;
    EXPECT_TRUE(NothingSent()) << "one line for a click on " << r.id;
  }
  EXPECT_TRUE(gen->SineWave->isChecked());
  EXPECT_FALSE(gen->SquareWave->isChecked());

  // The arrow keys select the next button of the group, and that is a click on it, too.
  gen->SineWave->setFocus();
  Press(gen->SineWave, Qt::Key_Down);
  EXPECT_TRUE(gen->TriangleWave->isChecked());
  EXPECT_EQ(board.Receive(17), "P4000400000010000");
  EXPECT_TRUE(NothingSent());
}

TEST_F(FuncGenDialogTest, AClickOnAnArrowOrTheShaftSendsOneLineAtTheRelease) {
  auto gen = OpenGen();
  struct Row {
    const char* what;
    bool frequency;
    QStyle::SubControl part;
    int position;  // of that bar after the click
    const char* text;
  };
  // Positions accumulate from row to row.
  for (const Row& r : {Row{"frequency down arrow", true, QStyle::SC_ScrollBarAddLine, 16385, "3861.3 Hz."},
                       Row{"frequency up arrow", true, QStyle::SC_ScrollBarSubLine, 16384, "3861.5 Hz."},
                       Row{"frequency shaft below", true, QStyle::SC_ScrollBarAddPage, 16394, "3859.1 Hz."},
                       Row{"amplitude up arrow", false, QStyle::SC_ScrollBarSubLine, 16383, " 2.25 V-pp"},
                       Row{"amplitude shaft above", false, QStyle::SC_ScrollBarSubPage, 16373, " 2.25 V-pp"}}) {
    QScrollBar* bar = r.frequency ? gen->FreqBar : gen->AmplBar;
    QLabel* label = r.frequency ? gen->FreqText : gen->AmplText;
    const std::string before = Text(label);
    const QPoint at = ScrollBarPart(bar, r.part).center();
    PressAt(bar, at);
    EXPECT_EQ(bar->sliderPosition(), r.position) << r.what;
    EXPECT_TRUE(NothingYet()) << r.what << ": nothing while the button is down";
    EXPECT_EQ(Text(label), before) << r.what;
    ReleaseAt(bar, at);
    EXPECT_EQ(board.Receive(17), LineFor(gen->AmplBar->value(), gen->FreqBar->value(), 0)) << r.what;
    EXPECT_EQ(Text(label), r.text) << r.what;
    EXPECT_TRUE(NothingSent()) << r.what << ": one line";
  }
  EXPECT_EQ(gen->Model().FreqWord, 0x8000 - 16394);
  EXPECT_EQ(gen->Model().AmplWord, 0x8000 - 16373);
}

TEST_F(FuncGenDialogTest, AnArrowHeldWhileItRepeatsSendsOneLineAtTheRelease) {
  auto gen = OpenGen();
  QScrollBar* bar = gen->FreqBar;
  const QPoint arrow = ScrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center();
  PressAt(bar, arrow);
  ASSERT_TRUE(WaitUntil([&] { return bar->sliderPosition() >= 16384 + 4; })) << "the arrow did not repeat";
  EXPECT_TRUE(NothingSent()) << "nothing while the arrow is held";
  EXPECT_EQ(Text(gen->FreqText), "3861.5 Hz.");
  // The tooltip tells what the release will send.
  ASSERT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QString::fromStdString(ScrollTipText(FreqReading(bar->sliderPosition()))));
  ReleaseAt(bar, arrow);
  const int position = bar->sliderPosition();
  EXPECT_GE(position, 16388);
  EXPECT_EQ(board.Receive(17), LineFor(16384, position, 0));
  EXPECT_EQ(Text(gen->FreqText), FreqReading(position).Text);
  EXPECT_EQ(bar->toolTip(), QString::fromStdString(ScrollTipText(FreqReading(position))));
  EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); })) << "the tooltip goes with the release";
  EXPECT_TRUE(NothingSent()) << "one line for the whole hold";
  EXPECT_EQ(bar->sliderPosition(), position) << "the repeat stopped at the release";
}

TEST_F(FuncGenDialogTest, ADragSendsOneLineAtTheReleaseAndTellsItsValueMeanwhile) {
  auto gen = OpenGen();
  QScrollBar* bar = gen->AmplBar;
  const QPoint grip = ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
  PressAt(bar, grip);
  int lastPosition = bar->sliderPosition();
  for (int dy = 5; dy <= 40; dy += 5) {
    MoveTo(bar, grip + QPoint(0, dy));
    EXPECT_GT(bar->sliderPosition(), lastPosition) << dy;
    lastPosition = bar->sliderPosition();
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(ScrollTipText(AmplReading(lastPosition)))) << dy;
  }
  EXPECT_TRUE(NothingSent()) << "nothing while the thumb is dragged";
  EXPECT_EQ(Text(gen->AmplText), " 2.25 V-pp");
  ReleaseAt(bar, grip + QPoint(0, 40));
  EXPECT_EQ(bar->sliderPosition(), lastPosition);
  EXPECT_EQ(board.Receive(17), LineFor(lastPosition, 16384, 0));
  EXPECT_EQ(Text(gen->AmplText), AmplReading(lastPosition).Text);
  EXPECT_NE(Text(gen->AmplText), " 2.25 V-pp");
  EXPECT_TRUE(NothingSent()) << "one line for the drag";

  // Dragged to the top and beyond, the bar stops at its first position: the largest word.
  const QPoint again = ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
  PressAt(bar, again);
  MoveTo(bar, QPoint(again.x(), -200));
  ReleaseAt(bar, QPoint(again.x(), -200));
  EXPECT_EQ(board.Receive(17), "P7FFF400000000000");
  EXPECT_EQ(Text(gen->AmplText), " 4.50 V-pp");
}

TEST_F(FuncGenDialogTest, EachKeyboardStepIsAFinishedAction) {
  auto gen = OpenGen();
  QScrollBar* bar = gen->FreqBar;
  bar->setFocus();
  struct Row {
    int key;
    int position;
    const char* text;
  };
  for (const Row& r : {Row{Qt::Key_Down, 16385, "3861.3 Hz."}, Row{Qt::Key_Up, 16384, "3861.5 Hz."},
                       Row{Qt::Key_PageDown, 16394, "3859.1 Hz."}, Row{Qt::Key_Home, 2048, "7240.3 Hz."},
                       Row{Qt::Key_Up, 2048, "7240.3 Hz."}, Row{Qt::Key_End, 32640, " 30.2 Hz."}}) {
    Press(bar, r.key);
    EXPECT_EQ(bar->value(), r.position) << r.key;
    EXPECT_EQ(board.Receive(17), LineFor(16384, r.position, 0)) << r.key;
    EXPECT_EQ(Text(gen->FreqText), r.text) << r.key;
    EXPECT_TRUE(NothingSent()) << r.key;
  }
}

TEST_F(FuncGenDialogTest, APositionSetWithoutAnActionSendsOneLine) {
  // As the bar's own menu does with "Scroll here".
  auto gen = OpenGen();
  gen->FreqBar->setValue(8192);
  EXPECT_EQ(board.Receive(17), "P4000600000000000");
  EXPECT_EQ(Text(gen->FreqText), "5792.2 Hz.");
  gen->FreqBar->setValue(8192);
  EXPECT_TRUE(NothingSent()) << "no new position, no action";
  Click(gen.get(), kFuncGenTriangle);
  gen->AmplBar->setValue(24576);
  EXPECT_EQ(board.Receive(34), "P4000600000010000P2000600000010000") << "the example line";
  EXPECT_EQ(Text(gen->AmplText), " 1.12 V-pp");
}

TEST_F(FuncGenDialogTest, PollEmptiesTheInputAndHelpOpensContextTwo) {
  auto gen = OpenGen();
  board.Send("3junk");
  pollfd p{CommReadyFd(CommId), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  gen->Poll();
  std::array<uint8_t, 16> rest{};
  EXPECT_LE(ReadComm(CommId, rest), 0) << "what came was read";
  gen->Poll();  // nothing waiting: returns at once

  Click(gen.get(), kFuncGenHelp);
  ASSERT_EQ(desktop.help.size(), 1u);
  EXPECT_EQ(desktop.help[0].owner, HandleOf(gen.get()));
  EXPECT_EQ(desktop.help[0].file, "MRLXDEV.HLP");
  EXPECT_EQ(desktop.help[0].command, kHelpContext);
  EXPECT_EQ(desktop.help[0].data, 2u);
  EXPECT_TRUE(NothingSent());
}

// Through the Instruments command: RunInstrument, the main window's timer, and the ways out.

TEST_F(FuncGenDialogTest, RunsFromTheMenuUntilExitSendsR) {
  board.Send("Marlix> ");
  const size_t consoleBefore = window->Console()->Model().Text().size();
  bool ran = false;
  OnModal watch([&](QWidget* modal) {
    auto* gen = qobject_cast<TFuncGenDialog*>(modal);
    ASSERT_NE(gen, nullptr);
    ran = true;
    EXPECT_EQ(window->OpenInstrument, static_cast<TInstrumentPoll*>(gen));
    EXPECT_EQ(board.Receive(3 + 17), std::string("RP3") + kInitialLine);
    board.Send("chatter");
    Spin(300);  // the main window's timer polls the line meanwhile
    Click(gen, kFuncGenSquare);
    EXPECT_EQ(board.Receive(17), "P4000400000020000");
    Click(gen, kFuncGenExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmFuncGen));
  EXPECT_TRUE(ran);
  EXPECT_EQ(board.Receive(1), "R");
  EXPECT_EQ(window->OpenInstrument, nullptr);
  EXPECT_TRUE(desktop.messages.empty());
  Spin(100);
  EXPECT_EQ(window->Console()->Model().Text().find("chatter", consoleBefore), std::string::npos)
      << "the generator's Poll took what the board sent";
}

// On the emulated board (CommPort=SIM): the generator's settings drive "Loop T1", where the
// oscilloscope shows them. Deadlines only keep a broken build from hanging.

class FuncGenOnTheEmulatedBoard : public GuiTest {};

TEST_F(FuncGenOnTheEmulatedBoard, SquareWaveSetInTheGeneratorIsOnTheOscilloscopesLoopT1) {
  TMarlixWindow* window = Start("CommPort=SIM\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  ASSERT_GE(CommId, 0);

  // 1250.1 Hz and 1.00 V peak to peak: neither is what the emulated generator puts out before
  // it is told anything (a 1 kHz sine of 2.25 V), so the trace shows that the lines arrived.
  const int freqWord = 5304;
  const int amplWord = 7289;
  bool generated = false;
  {
    OnModal run([&](QWidget* modal) {
      auto* gen = qobject_cast<TFuncGenDialog*>(modal);
      ASSERT_NE(gen, nullptr);
      generated = true;
      Click(gen, kFuncGenSquare);
      // Each set the way a drag does it: thumb down, moved, released.
      for (QScrollBar* bar : {gen->FreqBar, gen->AmplBar}) {
        bar->setSliderDown(true);
        bar->setSliderPosition(0x8000 - (bar == gen->FreqBar ? freqWord : amplWord));
        bar->setSliderDown(false);
      }
      EXPECT_EQ(Text(gen->FreqText), "1250.1 Hz.");
      EXPECT_EQ(Text(gen->AmplText), " 1.00 V-pp");
      // The board starts its program a tick after the handshake and keeps the lines until then;
      // an "R" before that would throw them away. The start digit is the first thing the
      // program sends, and the dialog's Poll reads it.
      ASSERT_TRUE(WaitUntil([] { return RxBuffer[0] == '3'; }, 10000)) << "the generator program did not start";
      Click(gen, kFuncGenExit);
    });
    ASSERT_TRUE(window->Dispatch(kCmFuncGen));
  }
  ASSERT_TRUE(generated);

  bool scoped = false;
  OnModal run([&](QWidget* modal) {
    auto* scope = qobject_cast<TScopeDialog*>(modal);
    ASSERT_NE(scope, nullptr);
    scoped = true;
    for (int i = 0; i < 8 && scope->PortText->text() != QStringLiteral("Loop T1"); ++i) Click(scope, kScopePort);
    ASSERT_EQ(scope->PortText->text().toStdString(), "Loop T1");
    for (int i = 0; i < 3; ++i) Click(scope, kScopeSweepDown);
    ASSERT_EQ(scope->SweepText->text().toStdString(), "  1 ms/div");
    Click(scope, kScopeStart);
    ASSERT_TRUE(WaitUntil([&] { return scope->FramesDrawn() >= 2; }, 20000)) << scope->FramesDrawn();

    const std::vector<ScopeSample>& frame = scope->LastFrame();
    ASSERT_EQ(frame.size(), 512u);
    // A square wave: every sample at one of its two levels, +-0.5 V at 0.4 V a division.
    for (const ScopeSample& s : frame) ASSERT_NEAR(std::abs(SampleVolts(s.Value, 2)), 0.5, 0.01) << s.Index;
    // 64 samples a millisecond: each period within one sample of 64000 / 1250.1 samples.
    const double period = 64000.0 / (freqWord * 0.235687);
    std::vector<int> rising;
    for (size_t i = 1; i < frame.size(); ++i)
      if (frame[i - 1].Value < 0 && frame[i].Value >= 0) rising.push_back(frame[i].Index);
    ASSERT_GE(rising.size(), 8u);
    for (size_t i = 1; i < rising.size(); ++i) EXPECT_NEAR(rising[i] - rising[i - 1], period, 1.0) << i;
    Click(scope, kScopeExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  EXPECT_TRUE(scoped);
  EXPECT_TRUE(desktop.messages.empty());
}

}  // namespace
}  // namespace marlix::test
