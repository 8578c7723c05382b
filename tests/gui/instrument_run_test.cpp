// The plot instruments as a bench instrument, on the offscreen platform with a pseudo-terminal
// playing the board: the strip shown whole at every size, the plot stretched over an enlarged
// dialog, Run, Single and Stop, the Fast pace, the kept settings and trace style, the picture
// with its scales, and the console after Exit.
// Deadlines only keep a broken build from hanging.

#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>

#include "controls_menu.h"
#include "dialog_controls.h"
#include "file_answers.h"
#include "funcgen_dialog.h"
#include "gui_support.h"
#include "instrument_settings.h"
#include "instrument_dialog_test.h"
#include "modal_watch.h"
#include "scope_dialog.h"
#include "spectrum_dialog.h"
#include "test_texts.h"

namespace marlix::test {
namespace {

constexpr char kInitialLine[] = "P00000001000940250001";

int Sine(int i, int shift = 0) {
  return static_cast<int>(std::lround(16350 * std::sin(2 * std::numbers::pi * (i + shift) / 64)));
}

/** The instruments' kept file, in the test's own configuration directory. */
std::filesystem::path KeptFile() {
  const char* home = std::getenv("XDG_CONFIG_HOME");
  return std::filesystem::path(home ? home : "") / "marlix" / kInstrumentSettingsFileName;
}

/** Every column of the label's picture that holds a pixel of its text's colour, as a count. */
int TextColumnsFrom(const QLabel* label, int fromX) {
  const QImage shot = const_cast<QLabel*>(label)->grab().toImage();
  const QRgb background = label->palette().color(QPalette::Window).rgb();
  int columns = 0;
  for (int x = fromX; x < shot.width(); ++x) {
    bool ink = false;
    for (int y = 0; y < shot.height() && !ink; ++y) ink = shot.pixel(x, y) != background;
    columns += ink;
  }
  return columns;
}

/** Whether a band of rows of the label's picture holds any of its text. */
bool InkInRows(const QLabel* label, int top, int bottom) {
  const QImage shot = const_cast<QLabel*>(label)->grab().toImage();
  const QRgb background = label->palette().color(QPalette::Window).rgb();
  for (int y = top; y < std::min(bottom, shot.height()); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) != background) return true;
  return false;
}

/** The strip's label shows all of its values, each whole, within its own rectangle. */
void ExpectWhole(const TStripLabel* label, const std::string& what) {
  EXPECT_TRUE(label->ShowsAllOfIt()) << what << ": " << label->text().toStdString() << " in " << label->width() << " x "
                                     << label->height();
  EXPECT_EQ(label->Rows().join(QStringLiteral("  ")).simplified(), label->text().simplified()) << what;
  // Nothing drawn in the last columns, where a cut text would run out.
  EXPECT_EQ(TextColumnsFrom(label, label->width() - 3), 0) << what;
  EXPECT_LE(label->geometry().right(), label->parentWidget()->width()) << what;
  EXPECT_LE(label->geometry().bottom(), label->parentWidget()->height()) << what;
}

class ScopeBenchTest : public InstrumentDialogTest {
 protected:
  void SetUp() override {
    InstrumentDialogTest::SetUp();
    if (HasFatalFailure()) return;
    scope = Open<TScopeDialog>("DIALOG_OSC", "RP1");
  }
  /** The board sends a frame (after the start digit, the first time); the dialog polls until
      the receiver has handed it on. */
  void Frame(const std::string& frame) {
    board.Send(startDigit + frame);
    startDigit.clear();
    PollUntilDrawn(*scope);
  }
  std::unique_ptr<TScopeDialog> scope;
  std::string startDigit = "1";
};

TEST_F(ScopeBenchTest, TheStripShowsEveryValueWholeAtTheTemplatesSizeAndWhenEnlarged) {
  Click(scope.get(), kScopeSingleSweep);
  // A square clipped at both ends: every value of the strip, duty and marks included.
  Frame(ScopeFrameText([](int i) { return i % 64 < 16 ? 32767 : -32768; }));
  const std::string text = scope->MeasureStrip->text().toStdString();
  ASSERT_NE(text.find("duty 25.0 %"), std::string::npos) << text;
  ASSERT_NE(text.find("\u2265"), std::string::npos) << text;
  // Cursors and the pointer: the longest second line.
  QTest::mouseClick(scope.get(), Qt::LeftButton, {}, QPoint(130, 100));
  QTest::mouseClick(scope.get(), Qt::LeftButton, {}, QPoint(200, 250));
  QTest::mouseMove(scope.get(), QPoint(500, 300));
  ASSERT_NE(scope->PointerStrip->text().toStdString().find("\u0394V"), std::string::npos);
  EXPECT_EQ(scope->size(), QSize(630, 450 + kStripPixels)) << "the template's size";
  ExpectWhole(scope->MeasureStrip, "measurements at the template's size");
  ExpectWhole(scope->PointerStrip, "pointer at the template's size");
  // The strip lies below the template's controls and beside the buttons, which it never covers.
  EXPECT_GE(scope->MeasureStrip->y(), 450);
  EXPECT_FALSE(scope->PointerStrip->geometry().intersects(scope->RunButton->geometry()));
  EXPECT_FALSE(scope->PointerStrip->geometry().intersects(scope->OptionsButton->geometry()));
  EXPECT_LE(scope->OptionsButton->geometry().right(), scope->width());
  // Text on the second row when the first cannot hold it all, none cut at the right.
  if (scope->MeasureStrip->Rows().size() > 1) {
    EXPECT_TRUE(InkInRows(scope->MeasureStrip, QFontMetrics(scope->MeasureStrip->font()).lineSpacing(),
                          scope->MeasureStrip->height()));
  }

  for (const QSize size : {QSize(900, 700), QSize(1400, 900), QSize(631, 450 + kStripPixels + 1)}) {
    scope->resize(size);
    ASSERT_EQ(scope->size(), size);
    ExpectWhole(scope->MeasureStrip, "measurements at " + std::to_string(size.width()));
    ExpectWhole(scope->PointerStrip, "pointer at " + std::to_string(size.width()));
    EXPECT_GE(scope->MeasureStrip->y(), scope->ShownPlot().bottom()) << "below the plot";
  }
  scope->resize(100, 100);
  EXPECT_EQ(scope->size(), QSize(630, 450 + kStripPixels)) << "never smaller than the template";
}

TEST_F(ScopeBenchTest, AnEnlargedPlotShowsEveryCanvasPixelStretchedAndThePointerReadsTheSameSample) {
  Click(scope.get(), kScopeSingleSweep);
  Frame(ScopeFrameText([](int i) { return 50 * i; }));
  QTest::mouseMove(scope.get(), QPoint(96, 85));
  const std::string atOne = scope->PointerStrip->text().toStdString();
  ASSERT_EQ(atOne, "t 5.00 ms  v 400 mV");
  const uint64_t handed = HandedToLine();
  const QImage before = scope->grab().toImage();

  // Twice the plot's width and height.
  scope->resize(630 + 512, 450 + kStripPixels + 301);
  EXPECT_EQ(scope->ShownPlot(), QRect(64, 10, 1024, 602));
  const QImage shot = scope->grab().toImage();
  int compared = 0;
  for (int y = 10; y <= 310; y += 7) {
    for (int x = 64; x < 576; x += 5) {
      const QPoint at(64 + 2 * (x - 64), 10 + 2 * (y - 10));
      ASSERT_EQ(shot.pixel(at), shot.pixel(at + QPoint(1, 1))) << x << ", " << y << ": a block of four";
      ASSERT_EQ(shot.pixel(at), scope->Picture().pixel(x - 64, y - 10)) << x << ", " << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 3000);
  QTest::mouseMove(scope.get(), QPoint(64 + 2 * 32, 10 + 2 * 75));
  EXPECT_EQ(scope->PointerStrip->text().toStdString(), atOne);
  // The controls below the plot moved down with it, those beside it to the right.
  EXPECT_EQ(scope->findChild<QWidget*>(QStringLiteral("Control101"))->geometry(), QRect(556 + 512, 398 + 301, 50, 20));
  EXPECT_EQ(scope->findChild<QWidget*>(QStringLiteral("Control109"))->geometry().topLeft(), QPoint(168, 418 + 301));

  // Back at the template's size every pixel is as it was.
  scope->resize(630, 450 + kStripPixels);
  EXPECT_TRUE(scope->View().OneToOne());
  const QImage after = scope->grab().toImage();
  EXPECT_EQ(after.copy(0, 0, 630, 450), before.copy(0, 0, 630, 450));
  EXPECT_EQ(HandedToLine(), handed) << "resizing sends nothing";
}

TEST_F(ScopeBenchTest, SingleAsksUntilAFrameMeetsTheTriggerThenHolds) {
  ASSERT_TRUE(scope->RunButton->isChecked()) << "Run, as the sweep buttons make it, until another is chosen";
  scope->SingleButton->click();
  EXPECT_TRUE(scope->SingleButton->isChecked());
  EXPECT_EQ(board.Receive(21), kInitialLine);
  // A sine from its top did not start at the trigger: dropped, and asked for again.
  Frame(ScopeFrameText([](int i) { return Sine(i, 16); }));
  EXPECT_EQ(scope->FramesDrawn(), 0);
  EXPECT_EQ(board.Receive(21), kInitialLine);
  Frame(ScopeFrameText([](int i) { return Sine(i); }));
  EXPECT_EQ(scope->FramesDrawn(), 1);
  EXPECT_EQ(scope->LastFrame()[16].Value, 16350);
  EXPECT_EQ(scope->Sweep().Mode(), SweepMode::Stop);
  EXPECT_TRUE(scope->StopButton->isChecked());
  const uint64_t handed = HandedToLine();
  for (int i = 0; i < 3; ++i) scope->Poll();
  EXPECT_EQ(HandedToLine(), handed) << "held: nothing more is asked for";
}

TEST_F(ScopeBenchTest, StopHoldsTheLastFrameAndDropsTheOneOnItsWay) {
  scope->RunButton->click();
  EXPECT_TRUE(scope->RecurSweep->isChecked());
  EXPECT_EQ(board.Receive(21), kInitialLine);
  Frame(ScopeFrameText([](int i) { return Sine(i); }));
  EXPECT_EQ(scope->FramesDrawn(), 1);
  EXPECT_EQ(board.Receive(21), kInitialLine) << "Run asks for the next";
  const QImage held = scope->Picture();
  scope->StopButton->click();
  const uint64_t handed = HandedToLine();
  Frame(ScopeFrameText([](int) { return 8000; }));
  EXPECT_EQ(scope->FramesDrawn(), 1);
  EXPECT_EQ(scope->Picture(), held);
  EXPECT_EQ(scope->LastFrame()[0].Value, 0);
  EXPECT_EQ(HandedToLine(), handed) << "stopped: nothing more is asked for";
  // Start is Run again.
  Click(scope.get(), kScopeStart);
  EXPECT_TRUE(scope->RunButton->isChecked());
  EXPECT_EQ(board.Receive(21), kInitialLine);
}

TEST_F(ScopeBenchTest, FastDrawsAFrameOnTheReadThatCompletesItAndAsksForTheNextAtOnce) {
  Click(scope.get(), kScopeStart);
  EXPECT_EQ(board.Receive(21), kInitialLine);
  // As the timer paces it: the frame completes on one tick and is drawn on the next.
  board.Send("1" + ScopeFrameText([](int i) { return Sine(i); }));
  ASSERT_TRUE(WaitUntil([&] {
    scope->Poll();
    return scope->Receiver().RxState() == RX_FRAME_READY;
  }));
  EXPECT_EQ(scope->FramesDrawn(), 0);
  EXPECT_EQ(board.TakeAvailable(), "");
  scope->Poll();
  EXPECT_EQ(scope->FramesDrawn(), 1);
  EXPECT_EQ(board.Receive(21), kInitialLine);

  // Fast: no tick at all; the line's bytes are read as they come, and the frame that they
  // complete is drawn and followed by the next line from the same read.
  std::unique_ptr<QMenu> options = scope->MakeOptionsMenu();
  ASSERT_EQ(options->actions()[0]->text().toStdString(), "Fast");
  options->actions()[0]->trigger();
  EXPECT_EQ(scope->Sweep().Pace, SweepPace::Fast);
  scope->Poll();  // the tick that starts watching the line
  // The reads made as the line becomes readable go by the instrument's name, as the tick's do,
  // so that the session log does not take the frames for the console's.
  struct Seen {
    size_t unnamed = 0;  // bytes read under no reader's name
    int named = 0;
    int frames = 0;
  };
  const auto seen = std::make_shared<Seen>();  // shared: the line may outlive the test
  window->Line().SetReadTap([seen](const TLineTraffic& traffic) {
    if (!traffic.Mark.empty()) seen->frames += !traffic.Reader.empty() && traffic.Mark.ends_with(" frame");
    else if (traffic.Reader.empty()) seen->unnamed += traffic.Bytes.size();
    else ++seen->named;
  });
  for (int n = 2; n <= 4; ++n) {
    board.Send(ScopeFrameText([n](int i) { return Sine(i, n); }));
    ASSERT_TRUE(WaitUntil([&] { return scope->FramesDrawn() == n; })) << "frame " << n;
    EXPECT_EQ(board.Receive(21), kInitialLine) << "frame " << n;
    EXPECT_EQ(scope->Receiver().RxState(), RX_COLLECTING);
  }
  window->Line().SetReadTap(nullptr);
  EXPECT_EQ(seen->unnamed, 0u);
  EXPECT_GT(seen->named, 0);
  EXPECT_EQ(seen->frames, 3);
  EXPECT_TRUE(scope->MakeOptionsMenu()->actions()[0]->isChecked());
}

TEST_F(ScopeBenchTest, LinesAreAntiAliasedThroughTheSamplesAndTheChoiceIsKept) {
  Click(scope.get(), kScopeSingleSweep);
  EXPECT_EQ(scope->Trace(), TraceStyle::Dots);
  scope->SetTraceStyle(TraceStyle::Lines);
  Frame(ScopeFrameText([](int i) { return Sine(i); }));
  const QImage picture = scope->Picture();
  int shades = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      shades += qRed(c) == 0 && qBlue(c) < 0x40 && qGreen(c) > 0 && qGreen(c) < 0xFF;
    }
  EXPECT_GT(shades, 200) << "anti-aliased";
  // Steep parts of the sine are joined: column 64 + 1 has green on every row between the
  // samples 1 and 2.
  const int x = 1;
  for (int y = SampleY(static_cast<int16_t>(Sine(2))) + 1; y < SampleY(static_cast<int16_t>(Sine(1))); ++y)
    EXPECT_GT(qGreen(picture.pixel(x, y - 10)) + qGreen(picture.pixel(x + 1, y - 10)), 0x40) << y;
  std::ifstream in(KeptFile());
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept.find("TraceStyle=Lines\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("RememberSettings=0\n"), std::string::npos) << kept;
  auto again = std::make_unique<TScopeDialog>(window, window->Line(), "DIALOG_OSC");
  EXPECT_EQ(again->Trace(), TraceStyle::Lines);
}

TEST_F(ScopeBenchTest, ThePictureWithScalesHoldsThePlotAndItsValuesAtOnceOrTwice) {
  Click(scope.get(), kScopeSingleSweep);
  Frame(ScopeFrameText([](int i) { return i % 64 < 16 ? 16350 : -8175; }));
  ASSERT_TRUE(scope->SaveSheet(QStringLiteral("one.png"), 1));
  ASSERT_TRUE(scope->SaveSheet(QStringLiteral("two.png"), 2));
  ASSERT_TRUE(scope->SaveSheet(QStringLiteral("sheet.SVG"), 1));
  const QImage one(QStringLiteral("one.png"));
  const QImage two(QStringLiteral("two.png"));
  ASSERT_FALSE(one.isNull());
  EXPECT_EQ(two.size(), one.size() * 2);
  EXPECT_GT(one.width(), 512 + 60);
  EXPECT_GT(one.height(), 301 + 60);
  // The plot stands whole in the sheet, a pixel a pixel, or a block of four at 2x.
  const QImage plot = scope->PictureWithOverlay();
  QPoint origin(-1, -1);
  for (int y = 0; y + plot.height() <= one.height() && origin.x() < 0; ++y)
    for (int x = 0; x + plot.width() <= one.width(); ++x)
      if (one.copy(x, y, plot.width(), plot.height()) == plot.convertToFormat(one.format())) {
        origin = QPoint(x, y);
        break;
      }
  ASSERT_GE(origin.x(), 40) << "room for the volts at the left";
  for (int y = 0; y < plot.height(); y += 3)
    for (int x = 0; x < plot.width(); x += 3)
      ASSERT_EQ(two.pixel(2 * (origin.x() + x) + 1, 2 * (origin.y() + y) + 1), plot.pixel(x, y)) << x << ", " << y;
  QFile svg(QStringLiteral("sheet.SVG"));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const std::string text = svg.readAll().toStdString();
  for (const char* part : {"<svg", "<image", "10.0 ms/div", "400 mV/div", "80.0 ms", "-800 mV", "Oscilloscope",
                           "trigger 0 V rising, auto", "duty 25.0 %", "date 20"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

/** The options menu's item of that text, triggered (a menu made afresh, as a click makes it). */
void TriggerOption(TPlotDialog& dialog, const char* text) {
  std::unique_ptr<QMenu> options = dialog.MakeOptionsMenu();
  for (QAction* action : options->actions())
    if (action->text().toStdString() == text) return action->trigger();
  ADD_FAILURE() << "no option " << text;
}

TEST_F(ScopeBenchTest, ThePictureWithScalesIsSavedWhereTheChooserSaysInTheFormItsNameOrFilterAsks) {
  Click(scope.get(), kScopeSingleSweep);
  Frame(ScopeFrameText([](int i) { return Sine(i); }));
  FileAnswers files;
  scope->SetFileChooser(&files);
  const std::filesystem::path here = std::filesystem::current_path();
  files.Choose(here / "bare", 1);       // no ending, the SVG filter: an SVG named so
  files.Choose(here / "plot.svg", 0);   // the ending decides over the filter
  files.Choose(here / "plot.png", 0);
  files.Cancel();
  files.Choose(here / "twice.png", 0);  // after "2x picture"
  for (int i = 0; i < 4; ++i) TriggerOption(*scope, "Save picture with scales...");
  TriggerOption(*scope, "2x picture");
  TriggerOption(*scope, "Save picture with scales...");
  scope->SetFileChooser(nullptr);

  ASSERT_EQ(files.asked.size(), 5u);
  for (const FileAnswers::Asked& asked : files.asked) {
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.owner, scope.get());
    EXPECT_EQ(asked.question.Title.toStdString(), "Save picture with scales");
    EXPECT_EQ(asked.question.Filters,
              (QStringList{QStringLiteral("PNG pictures (*.png)"), QStringLiteral("SVG pictures (*.svg)")}));
  }
  for (const char* svg : {"bare.svg", "plot.svg"}) {
    QFile file(QString::fromStdString((here / svg).string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << svg;
    EXPECT_TRUE(file.readAll().contains("<svg")) << svg;
  }
  EXPECT_FALSE(std::filesystem::exists(here / "bare"));
  const QImage once(QString::fromStdString((here / "plot.png").string()));
  const QImage twice(QString::fromStdString((here / "twice.png").string()));
  ASSERT_FALSE(once.isNull());
  EXPECT_EQ(twice.size(), once.size() * 2);
  EXPECT_GT(once.width(), 512) << "the plot with its scales, not the plot alone";
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ScopeBenchTest, RememberedSettingsOpenTheNextScopeAndGoOutWithItsFirstLine) {
  for (int i = 0; i < 3; ++i) Click(scope.get(), kScopeSweepDown);
  Click(scope.get(), kScopeVertDown);
  Click(scope.get(), kScopeRaiseLevel);
  Click(scope.get(), kScopeRaiseLevel);
  scope->NegSlope->click();
  scope->AutoTrigger->click();
  scope->SetRememberSettings(true);
  scope->Exit();
  EXPECT_EQ(board.Receive(1), "R");
  scope.reset();

  auto again = Open<TScopeDialog>("DIALOG_OSC", "RP1");
  EXPECT_TRUE(again->RememberSettings());
  EXPECT_EQ(again->SweepText->text().toStdString(), "  1 ms/div");
  EXPECT_EQ(again->VertText->text().toStdString(), "0.2 v/div");
  EXPECT_TRUE(again->NegSlope->isChecked());
  EXPECT_FALSE(again->AutoTrigger->isChecked());
  Click(again.get(), kScopeStart);
  // Level 2000, the falling slope, 1 ms sent as 0, gain step 4 with input 5, no auto trigger.
  EXPECT_EQ(board.Receive(21), "P07D000000000402D0000");

  // Off again: the next opening starts from the set-up's values, whatever the file holds.
  again->SetRememberSettings(false);
  again->Exit();
  EXPECT_EQ(board.Receive(1), "R");
  again.reset();
  auto fresh = Open<TScopeDialog>("DIALOG_OSC", "RP1");
  EXPECT_EQ(fresh->SweepText->text().toStdString(), "10  ms/div");
  Click(fresh.get(), kScopeStart);
  EXPECT_EQ(board.Receive(21), kInitialLine);
}

TEST_F(InstrumentDialogTest, TheGeneratorOpensWithTheRememberedWaveAndBarsInItsFirstLine) {
  std::filesystem::create_directories(KeptFile().parent_path());
  std::ofstream(KeptFile())
      << "RememberSettings=1\nFuncGenWaveform=1\nFuncGenAmplPosition=24576\nFuncGenFreqPosition=8192\n";
  auto generator = Open<TFuncGenDialog>("DIALOG_FUNCGEN", "RP3");
  EXPECT_EQ(board.Receive(17), "P2000600000010000");
  EXPECT_EQ(generator->FreqText->text().toStdString(), "5792.2 Hz.");
  EXPECT_EQ(generator->AmplText->text().toStdString(), " 1.12 V-pp");
  EXPECT_TRUE(generator->TriangleWave->isChecked());
  generator->SquareWave->click();
  EXPECT_EQ(board.Receive(17), "P2000600000020000");
  generator->Exit();
  EXPECT_EQ(board.Receive(1), "R");
  std::ifstream in(KeptFile());
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept.find("FuncGenWaveform=2\n"), std::string::npos) << kept;
}

TEST_F(InstrumentDialogTest, TheGeneratorWithoutRememberedSettingsOpensAsAlways) {
  auto generator = Open<TFuncGenDialog>("DIALOG_FUNCGEN", "RP3");
  EXPECT_EQ(board.Receive(17), "P4000400000000000");
  generator->Exit();
  EXPECT_EQ(board.Receive(1), "R");
  EXPECT_FALSE(std::filesystem::exists(KeptFile())) << "nothing written";
}

TEST_F(InstrumentDialogTest, SpectrumCursorsReadTheirBinsAndAreDrawnOverThePicture) {
  auto analyzer = Open<TSpectrumDialog>("DIALOG_SPA", "RP2");
  Click(analyzer.get(), kSpectrumSingleSweep);
  board.Send("2" + SpectrumFrameText([](int k) { return k == 82 ? 16384 : k == 164 ? 3277 : 100; }));
  PollUntilDrawn(*analyzer);
  const uint64_t handed = HandedToLine();
  QTest::mouseClick(analyzer.get(), Qt::LeftButton, {}, QPoint(64 + 2 * 81, 200));
  QTest::mouseClick(analyzer.get(), Qt::LeftButton, {}, QPoint(64 + 2 * 164, 200));
  EXPECT_EQ(analyzer->Cursors().A, 82);
  EXPECT_EQ(analyzer->Cursors().B, 164);
  QTest::mouseMove(analyzer.get(), QPoint(64 + 2 * 10, 200));
  EXPECT_EQ(analyzer->PointerStrip->text().toStdString(),
            "pointer 121.9 Hz  100 (-50.3 dBFS)   A 999.4 Hz  B 1.999 kHz  \u0394f 999.4 Hz  \u0394 -14.0 dB");
  ExpectWhole(analyzer->PointerStrip, "the spectrum's pointer and cursors");
  const QImage shot = analyzer->grab().toImage();
  EXPECT_EQ(shot.pixel(BinX(82), 16), kCursorAColor);
  EXPECT_EQ(shot.pixel(BinX(164), 16), kCursorBColor);
  EXPECT_EQ(analyzer->Picture().pixel(BinX(164) - 64, 6), kPlotBlack) << "not in the picture";
  EXPECT_EQ(HandedToLine(), handed) << "the cursors send nothing";
}

TEST_F(BoardWindowTest, AfterExitTheConsoleShowsThePromptOnceAndNothingOfTheFrame) {
  const std::string frame = ScopeFrameText([](int i) { return Sine(i); });
  const size_t consoleBefore = window->Console()->Model().Text().size();
  board.Send("Marlix> ");  // the handshake's answer
  bool ran = false;
  OnModal watch([&](QWidget* modal) {
    auto* scope = qobject_cast<TScopeDialog*>(modal);
    ASSERT_NE(scope, nullptr);
    ran = true;
    EXPECT_EQ(board.Receive(3), "RP1");
    Click(scope, kScopeStart);
    EXPECT_EQ(board.Receive(21), kInitialLine);
    // Half a frame has come when Exit is pressed.
    board.Send("1" + frame.substr(0, 1000));
    scope->Poll();
    Click(scope, kScopeExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  ASSERT_TRUE(ran);
  EXPECT_EQ(board.Receive(1), "R");
  // The rest of the frame is still on its way, then the monitor answers the "R".
  board.Send(frame.substr(1000, 600));
  board.Send(frame.substr(1600) + "R\r\nMarlix> ");
  ASSERT_TRUE(WaitUntil([&] {
    return window->Console()->Model().Text().find("Marlix> ", consoleBefore) != std::string::npos;
  }));
  board.Send("ok\r\n");
  ASSERT_TRUE(WaitUntil([&] { return window->Console()->Model().Text().find("ok", consoleBefore) != std::string::npos; }));
  const std::string after = window->Console()->Model().Text().substr(consoleBefore);
  EXPECT_EQ(after.find("Marlix> "), after.rfind("Marlix> ")) << "the prompt once: " << after;
  EXPECT_EQ(after.find("Q"), std::string::npos) << after;
  EXPECT_EQ(after.find("00"), std::string::npos) << after;
  EXPECT_EQ(after.substr(after.find("Marlix> ")), "Marlix> ok\r\n") << after;
  EXPECT_FALSE(window->ConsoleCommands().AfterExit().Active());
}

}  // namespace
}  // namespace marlix::test
