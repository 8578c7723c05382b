// The function generator dialog on the offscreen platform, with a pseudo-terminal playing the
// board: its controls from the template, its set-up, one command line per finished scroll
// action (arrow clicks, held arrows, shaft clicks, drags, keys, held keys) and per typed value,
// the waveform buttons, how it ends; and, on the emulated board, the generator's square wave on the oscilloscope's Loop T1.

#include <poll.h>

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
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
#include <optional>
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

  /** True when the program has sent nothing more than what was taken already. */
  bool NothingSent() { return board.SentAndNotTaken(window->Line()).empty(); }
  /** True when nothing more has come from the program: a write reaches the board's end at once.
      For checks while a mouse button is held, before the bar's auto-repeat could step. */
  bool NothingYet() { return board.TakeAvailable().empty(); }
};

/**
 * Answers the entry dialogs that come up while it lives, one answer each once the dialog is
 * up: the text typed and OK, or Cancel for nullopt. Keeps what each dialog asked (its label)
 * and offered (its text).
 */
class EntryAnswers : public ModalWatch {
 public:
  explicit EntryAnswers(std::vector<std::optional<QString>> answers) : answers_(std::move(answers)) {}

  std::vector<std::string> asked;
  std::vector<std::string> offered;

 private:
  void Up(QWidget* modal) override {
    // The generator itself is up again once an entry dialog over it has gone.
    auto* box = qobject_cast<QInputDialog*>(modal);
    if (!box || box->objectName() != QStringLiteral("EntryDialog")) return;
    asked.push_back(box->labelText().toStdString());
    offered.push_back(box->textValue().toStdString());
    if (next_ >= answers_.size()) {
      ADD_FAILURE() << "an entry dialog more than answered: " << asked.back();
      box->reject();
      return;
    }
    const std::optional<QString>& answer = answers_[next_++];
    if (!answer) {
      box->reject();
      return;
    }
    box->setTextValue(*answer);
    box->accept();
  }

  std::vector<std::optional<QString>> answers_;
  size_t next_ = 0;
};

/** The word of a bar that comes nearest the value, found by trying every word of its range. */
int NearestWord(double value, double step, int lowWord, int highWord) {
  int best = lowWord;
  for (int word = lowWord; word <= highWord; ++word)
    if (std::fabs(word * step - value) < std::fabs(best * step - value)) best = word;
  return best;
}

struct EntryCase : NamedCase {
  bool frequency;
  const char* typed;
  double value;        // what the text means, in hertz or volts peak to peak
  const char* beyond;  // the status line of a value beyond an end, or nullptr
};

class FuncGenEntry : public FuncGenDialogTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(FuncGenEntry, TheKeyAsksAndTheNearestPositionSendsTheBarsLineOnce) {
  const EntryCase& c = GetParam();
  auto gen = OpenGen();
  const size_t statusBefore = desktop.status.size();
  gen->SineWave->setFocus();
  {
    EntryAnswers answers({QString::fromLatin1(c.typed)});
    // A letter key that the focused radio button has no use for reaches the dialog.
    Press(gen->SineWave, c.frequency ? Qt::Key_F : Qt::Key_A, Qt::NoModifier, c.frequency ? "f" : "a");
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.offered[0], c.frequency ? "3861.5" : "2.25") << "the value shown is offered";
  }
  const double step = c.frequency ? 0.235687 : 0.0001372;
  const int word = c.frequency ? NearestWord(c.value, step, 0x0080, 0x7800) : NearestWord(c.value, step, 1, 0x7FFF);
  char line[32];
  std::snprintf(line, sizeof line, "P%04X%04X00000000", c.frequency ? 0x4000 : word, c.frequency ? word : 0x4000);
  EXPECT_EQ(board.Receive(17), line);
  EXPECT_TRUE(NothingSent()) << "one line";
  char text[16];
  std::snprintf(text, sizeof text, c.frequency ? "%5.1f Hz." : "%5.2f V-pp", word * step);
  EXPECT_EQ(Text(c.frequency ? gen->FreqText : gen->AmplText), text);
  EXPECT_EQ((c.frequency ? gen->FreqBar : gen->AmplBar)->value(), 0x8000 - word);
  EXPECT_EQ(c.frequency ? gen->Model().FreqWord : gen->Model().AmplWord, word);
  if (c.beyond) {
    ASSERT_EQ(desktop.status.size(), statusBefore + 1);
    EXPECT_EQ(desktop.status.back(), c.beyond);
  } else {
    EXPECT_EQ(desktop.status.size(), statusBefore) << desktop.status.back();
  }
  EXPECT_TRUE(desktop.messages.empty()) << "no error box";
}

INSTANTIATE_TEST_SUITE_P(
    FuncGenDialog, FuncGenEntry,
    ::testing::Values(
        EntryCase{"OneKiloHertz", true, "1000", 1000, nullptr}, EntryCase{"KiloWithBlank", true, "1 k", 1000, nullptr},
        EntryCase{"KiloFraction", true, "1.5k", 1500, nullptr}, EntryCase{"WithUnit", true, "440 Hz", 440, nullptr},
        EntryCase{"TheValueShownAgain", true, "3861.5", 3861.5, nullptr},
        EntryCase{"Top", true, "7240.3", 7240.3, nullptr}, EntryCase{"Bottom", true, "30.2", 30.2, nullptr},
        EntryCase{"AboveTheTop", true, "20k", 20000, "Above the highest frequency: set to 7240.3 Hz."},
        EntryCase{"BelowTheBottom", true, "5", 5, "Below the lowest frequency: set to 30.2 Hz."},
        EntryCase{"Negative", true, "-100", -100, "Below the lowest frequency: set to 30.2 Hz."},
        EntryCase{"TwoAndAHalfVolts", false, "2.5", 2.5, nullptr},
        EntryCase{"OneVoltWithUnit", false, "1 V-pp", 1, nullptr},
        EntryCase{"MilliVolts", false, "300m", 0.3, nullptr},
        EntryCase{"FourAndAHalfIsBeyondTheTop", false, "4.5", 4.5, "Above the largest amplitude: set to 4.50 V-pp"},
        EntryCase{"ZeroIsBelowTheBottom", false, "0", 0, "Below the smallest amplitude: set to 0.00 V-pp"}),
    CaseName());

TEST_F(FuncGenDialogTest, DoubleClickAndTheTextsMenuAskTooCancelAndANonNumberChangeNothing) {
  auto gen = OpenGen();
  {
    // A text that is no number comes back with the reason; then Cancel: nothing changes.
    EntryAnswers answers({QStringLiteral("fast"), std::nullopt});
    const QPoint middle = gen->FreqText->rect().center();
    Mouse(gen->FreqText, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    Mouse(gen->FreqText, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    Mouse(gen->FreqText, QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton);
    Mouse(gen->FreqText, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1].rfind("\"fast\" is not a number.\n", 0), 0u) << answers.asked[1];
    EXPECT_EQ(answers.offered[1], "fast") << "what was typed is kept";
  }
  EXPECT_TRUE(NothingSent());
  EXPECT_EQ(Text(gen->FreqText), "3861.5 Hz.");
  EXPECT_TRUE(desktop.messages.empty());

  // The amplitude text's menu: its one entry, taken with the keyboard as a user would.
  QTimer menuKeys;
  std::string entry;
  QObject::connect(&menuKeys, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    menuKeys.stop();
    entry = menu->actions().value(0) ? menu->actions()[0]->text().toStdString() : "";
    Press(menu, Qt::Key_Down);
    Press(menu, Qt::Key_Return);
  });
  menuKeys.start(5);
  {
    EntryAnswers answers({QStringLiteral("1 V")});
    const QPoint middle = gen->AmplText->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, middle, gen->AmplText->mapToGlobal(middle));
    QCoreApplication::sendEvent(gen->AmplText, &event);
    ASSERT_TRUE(WaitUntil([&] { return !answers.asked.empty(); }));
    ASSERT_EQ(answers.asked.size(), 1u);
  }
  EXPECT_EQ(entry, "Set amplitude...");
  EXPECT_EQ(board.Receive(17), LineFor(0x8000 - 7289, 16384, 0));
  EXPECT_EQ(Text(gen->AmplText), " 1.00 V-pp");
  EXPECT_TRUE(NothingSent());
}

TEST_F(FuncGenDialogTest, AKeyHeldUntilItsAutoRepeatStopsSendsOneLineAtTheRelease) {
  auto gen = OpenGen();
  struct Row {
    QScrollBar* bar;
    QLabel* label;
    int key;
    int step;  // of the position, per press
    ScrollReading (*reading)(int);
  };
  for (const Row& r : {Row{gen->FreqBar, gen->FreqText, Qt::Key_Down, 1, FreqReading},
                       Row{gen->AmplBar, gen->AmplText, Qt::Key_PageUp, -10, AmplReading}}) {
    gen->activateWindow();
    r.bar->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == r.bar; })) << "the bar has the keyboard";
    const int start = r.bar->value();
    // As X delivers a held key: the first press, then a repeated release and press for each
    // repeat, and the last release when the key goes up.
    QKeyEvent first(QEvent::KeyPress, r.key, Qt::NoModifier, QString(), false);
    QApplication::sendEvent(QApplication::focusWidget(), &first);
    for (int repeat = 1; repeat <= 6; ++repeat) {
      QKeyEvent up(QEvent::KeyRelease, r.key, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(QApplication::focusWidget(), &up);
      QKeyEvent down(QEvent::KeyPress, r.key, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(QApplication::focusWidget(), &down);
      EXPECT_EQ(r.bar->value(), start + (repeat + 1) * r.step) << r.key;
      EXPECT_EQ(Text(r.label), r.reading(r.bar->value()).Text) << "the text follows each step";
      EXPECT_TRUE(NothingYet()) << "nothing while the key is held";
    }
    QKeyEvent last(QEvent::KeyRelease, r.key, Qt::NoModifier, QString(), false);
    QApplication::sendEvent(QApplication::focusWidget(), &last);
    EXPECT_EQ(board.Receive(17), LineFor(gen->AmplBar->value(), gen->FreqBar->value(), 0)) << r.key;
    EXPECT_TRUE(NothingSent()) << "one line for the whole hold";
    EXPECT_EQ(r.bar->value(), start + 7 * r.step);
  }
}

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
  pollfd p{window->Line().ReadyFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, kEventDeadlineMs), 1);
  gen->Poll();
  EXPECT_LE(window->Line().Read().Count, 0) << "what came was read";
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
    EXPECT_EQ(window->OpenInstrument(), static_cast<TInstrumentPoll*>(gen));
    EXPECT_EQ(board.Receive(3 + 17), std::string("RP3") + kInitialLine);
    board.Send("chatter");
    // The main window's timer polls the generator, which takes it.
    EXPECT_TRUE(board.AllRead(window->Line()));
    Click(gen, kFuncGenSquare);
    EXPECT_EQ(board.Receive(17), "P4000400000020000");
    Click(gen, kFuncGenExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmFuncGen));
  EXPECT_TRUE(ran);
  EXPECT_EQ(board.Receive(1), "R");
  EXPECT_EQ(window->OpenInstrument(), nullptr);
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_EQ(window->Console()->Model().Text().find("chatter", consoleBefore), std::string::npos)
      << "the generator's Poll took what the board sent";
}

// On the emulated board (CommPort=SIM): the generator's settings drive "Loop T1", where the
// oscilloscope shows them. Deadlines only keep a broken build from hanging.

class FuncGenOnTheEmulatedBoard : public GuiTest {};

TEST_F(FuncGenOnTheEmulatedBoard, SquareWaveSetInTheGeneratorIsOnTheOscilloscopesLoopT1) {
  TMarlixWindow* window = Start("CommPort=SIM\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  ASSERT_GE(window->Line().Id(), 0);
  // Whoever reads the line, the test sees a reception that begins with the start digit.
  const auto started = std::make_shared<bool>(false);  // shared: the line may outlive the test
  window->Line().SetReadTap([started](const TLineTraffic& traffic) {
    if (!traffic.Bytes.empty() && traffic.Bytes.front() == '3') *started = true;
  });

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
      ASSERT_TRUE(WaitUntil([started] { return *started; })) << "the generator program did not start";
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
    ASSERT_TRUE(WaitUntil([&] { return scope->FramesDrawn() >= 2; })) << scope->FramesDrawn();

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
