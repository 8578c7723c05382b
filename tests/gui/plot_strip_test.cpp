// The strip below the oscilloscope's and the spectrum analyzer's plots, on the offscreen
// platform with the real dialogs: the measurements of the last frame and "over range", the
// pointer and the two cursors placed by real mouse events, the cursors drawn over the picture
// but never saved into "Save picture...", the peak's frequency on the emulated board at three
// spans with its marker, and a spectrum frame with a bad bin.
// Deadlines only keep a broken build from hanging.

// Mouse events go in through the window system's interface, as the platform delivers them.
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "dialog_controls.h"
#include "gui_support.h"
#include "instrument_dialog_test.h"
#include "modal_watch.h"
#include "named_case.h"
#include "plot_canvas.h"
#include "scope_dialog.h"
#include "spectrum_dialog.h"
#include "spectrum_readout.h"
#include "test_texts.h"

namespace marlix::test {
namespace {


std::string Utf8(const QLabel* label) { return label->text().toStdString(); }

/** The colours of a column of an image from row `top` on, for `rows` rows. */
std::vector<QRgb> Column(const QImage& image, int x, int top, int rows) {
  std::vector<QRgb> colours;
  for (int y = top; y < top + rows; ++y) colours.push_back(image.pixel(x, y));
  return colours;
}

class ScopeStripTest : public InstrumentDialogTest {
 protected:
  void SetUp() override {
    InstrumentDialogTest::SetUp();
    if (HasFatalFailure()) return;
    scope = Open<TScopeDialog>("DIALOG_OSC", "RP1");
    Click(scope.get(), kScopeSingleSweep);  // so that no line follows a frame
  }
  void Draw(const std::string& frame) {
    board.Send(startDigit + frame);
    startDigit.clear();
    PollUntilDrawn(*scope);
  }
  /** The mouse over the dialog at a client pixel, as the window system moves it. */
  void MoveTo(int x, int y) { QTest::mouseMove(scope.get(), QPoint(x, y)); }
  void LeftClick(int x, int y) { QTest::mouseClick(scope.get(), Qt::LeftButton, {}, QPoint(x, y)); }

  std::unique_ptr<TScopeDialog> scope;
  std::string startDigit = "1";  // before the first frame only
};

TEST_F(ScopeStripTest, MeasuresTheLastFrameInTheUnitsOfTheSettings) {
  EXPECT_EQ(Utf8(scope->MeasureStrip), "") << "nothing before the first frame";
  EXPECT_EQ(scope->height(), 450 + kStripPixels);
  EXPECT_GE(scope->MeasureStrip->y(), 450) << "the strip lies below the template";
  // A square of 64 samples, high (one division, 0.4 V) for 16 and low (half a division down)
  // for 48: at 10 ms a division its period is 10 ms and its duty a quarter; its mean is
  // (16 x 0.4 - 48 x 0.2) / 64 V and its RMS the root of (16 x 0.16 + 48 x 0.04) / 64.
  Draw(ScopeFrameText([](int i) { return i % 64 < 16 ? 16350 : -8175; }));
  EXPECT_EQ(Utf8(scope->MeasureStrip),
            "f 100.0 Hz  T 10.00 ms  mean -50.0 mV  rms 265 mV  p-p 600 mV  min -200 mV  max 400 mV  duty 25.0 %");
  EXPECT_FALSE(scope->OverRangeText->isVisible());
  // The settings' units: 1 ms and 0.2 V a division make the same frame ten times as fast and
  // half the volts.
  for (int i = 0; i < 3; ++i) Click(scope.get(), kScopeSweepDown);
  Click(scope.get(), kScopeVertDown);
  EXPECT_EQ(Utf8(scope->MeasureStrip),
            "f 1.000 kHz  T 1.000 ms  mean -25.0 mV  rms 132 mV  p-p 300 mV  min -100 mV  max 200 mV  duty 25.0 %");
  // A steady frame has no crossings.
  Draw(ScopeFrameText([](int) { return 0; }));
  EXPECT_EQ(Utf8(scope->MeasureStrip), "f \u2014  T \u2014  mean 0 V  rms 0 V  p-p 0 V  min 0 V  max 0 V");
}

TEST_F(ScopeStripTest, ClippedSamplesSayOverRangeInRed) {
  // A sine of three divisions at 0.4 V a division runs into both ends of the scale.
  Draw(ScopeFrameText([](int i) {
    return static_cast<int>(std::lround(std::clamp(3 * 16350 * std::sin(2 * std::numbers::pi * i / 64), -32768.0, 32767.0)));
  }));
  ASSERT_TRUE(scope->OverRangeText->isVisible());
  EXPECT_EQ(scope->OverRangeText->text().toStdString(), "over range");
  const QColor red = scope->OverRangeText->palette().color(QPalette::WindowText);
  EXPECT_GT(red.red(), 150);
  EXPECT_EQ(red.green(), 0);
  EXPECT_EQ(red.blue(), 0);
  const std::string text = Utf8(scope->MeasureStrip);
  EXPECT_NE(text.find("p-p \u22651.60 V"), std::string::npos) << text;
  EXPECT_NE(text.find("max \u2265802 mV"), std::string::npos) << text;
  EXPECT_NE(text.find("min \u2264-802 mV"), std::string::npos) << text;
  EXPECT_NE(text.find("rms "), std::string::npos);
  EXPECT_NE(text.find(" mV*  p-p"), std::string::npos) << "the RMS is marked: " << text;
  EXPECT_NE(text.find("f 100.0 Hz"), std::string::npos) << "the crossings are still found: " << text;
  EXPECT_FALSE(scope->MeasureStrip->toolTip().isEmpty());
  // One count inside the scale is not over range.
  Click(scope.get(), kScopeStart);
  Draw(ScopeFrameText([](int i) { return i % 2 ? 32766 : -32767; }));
  EXPECT_FALSE(scope->OverRangeText->isVisible());
  EXPECT_EQ(Utf8(scope->MeasureStrip).find("\u2265"), std::string::npos);
}

TEST_F(ScopeStripTest, PointerAndCursorsAtKnownPixels) {
  // A ramp: sample i is 50 i counts.
  Draw(ScopeFrameText([](int i) { return 50 * i; }));
  // 10 ms a division over 64 pixels, 0.4 V a division over 75 rows.
  MoveTo(96, 85);
  EXPECT_EQ(Utf8(scope->PointerStrip), "t 5.00 ms  v 400 mV");
  MoveTo(64 + 128, 160 + 75);
  EXPECT_EQ(Utf8(scope->PointerStrip), "t 20.0 ms  v -400 mV");
  MoveTo(300, 400);  // over the controls
  EXPECT_EQ(Utf8(scope->PointerStrip), "");

  LeftClick(130, 100);
  EXPECT_EQ(scope->Cursors().A, (PlotPoint{130, 100}));
  // At A the trace is sample 66, 3300 counts: 3300 x 0.4 / 16350 V.
  MoveTo(300, 400);
  EXPECT_EQ(Utf8(scope->PointerStrip), "A 10.3 ms 80.7 mV");
  LeftClick(200, 250);
  EXPECT_EQ(scope->Cursors().B, (PlotPoint{200, 250}));
  MoveTo(300, 400);
  // 70 samples apart: 10.94 ms, 91.43 Hz, and 3500 counts more.
  EXPECT_EQ(Utf8(scope->PointerStrip), "\u0394t 10.9 ms  1/\u0394t 91.43 Hz  \u0394V 85.6 mV");
  MoveTo(64, 160);
  EXPECT_EQ(Utf8(scope->PointerStrip), "t 0 s  v 0 V   \u0394t 10.9 ms  1/\u0394t 91.43 Hz  \u0394V 85.6 mV");

  // Dashed lines over the picture: A yellow, B orange, where the picture is black.
  const QImage shot = scope->grab().toImage();
  EXPECT_EQ(Column(shot, 130, 16, 6),
            (std::vector<QRgb>{kCursorAColor, kCursorAColor, kCursorAColor, kCursorAColor, kPlotBlack, kPlotBlack}))
      << "dashes from the plot's top, four on and two off";
  EXPECT_EQ(shot.pixel(200, 16), kCursorBColor);
  EXPECT_EQ(shot.pixel(130, 85), kPlotBlue) << "the grid line stays over the cursor";

  LeftClick(400, 50);
  EXPECT_EQ(scope->Cursors().A, (PlotPoint{400, 50})) << "a third click starts over";
  EXPECT_FALSE(scope->Cursors().B);
  EXPECT_EQ(scope->grab().toImage().pixel(200, 16), kPlotBlack) << "B is gone";

  // "Clear cursors" in the plot's menu.
  std::unique_ptr<QMenu> menu = scope->MakePlotMenu();
  ASSERT_EQ(menu->actions()[3]->text().toStdString(), "Clear cursors");
  ASSERT_TRUE(menu->actions()[3]->isEnabled());
  menu->actions()[3]->trigger();
  EXPECT_FALSE(scope->Cursors().Any());
  EXPECT_EQ(scope->grab().toImage().pixel(400, 16), kPlotBlack);
  EXPECT_FALSE(scope->MakePlotMenu()->actions()[3]->isEnabled()) << "nothing to clear";
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "") << "the mouse sends nothing";
}

TEST_F(ScopeStripTest, SavePictureIsTheTraceAloneUnlessWithCursors) {
  Draw(ScopeFrameText([](int i) { return 100 * (i % 128) - 6000; }));
  ASSERT_TRUE(scope->SavePicture(scope->Picture(), QStringLiteral("before.png")));
  LeftClick(100, 100);
  LeftClick(300, 200);
  ASSERT_TRUE(scope->SavePicture(scope->Picture(), QStringLiteral("shown.png")));
  ASSERT_TRUE(scope->SavePicture(scope->PictureWithOverlay(), QStringLiteral("cursors.png")));
  const QImage before(QStringLiteral("before.png"));
  const QImage shown(QStringLiteral("shown.png"));
  const QImage cursors(QStringLiteral("cursors.png"));
  ASSERT_EQ(before.size(), QSize(512, 301));
  EXPECT_EQ(shown, before) << "the cursors are not in \"Save picture...\"";
  QFile a(QStringLiteral("before.png"));
  QFile b(QStringLiteral("shown.png"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll()) << "the files are the same bytes";
  // With cursors: the same picture but for the cursors' columns, where black became dashes.
  ASSERT_EQ(cursors.size(), before.size());
  int changed = 0;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      if (cursors.pixel(x, y) == before.pixel(x, y)) continue;
      ASSERT_TRUE(x == 100 - 64 || x == 300 - 64) << x << ", " << y;
      ASSERT_EQ(before.pixel(x, y), kPlotBlack) << x << ", " << y;
      ++changed;
    }
  }
  EXPECT_GT(changed, 150);
  EXPECT_EQ(cursors.pixel(100 - 64, 6), kCursorAColor);
  EXPECT_EQ(cursors.pixel(300 - 64, 6), kCursorBColor);
  // The menu offers it below the first three.
  const std::unique_ptr<QMenu> menu = scope->MakePlotMenu();
  ASSERT_EQ(menu->actions().size(), 5);
  EXPECT_EQ(menu->actions()[4]->text().toStdString(), "Save picture with cursors...");
}

// --- The spectrum analyzer ------------------------------------------------------------------------

class SpectrumStripTest : public InstrumentDialogTest {
 protected:
  void SetUp() override {
    InstrumentDialogTest::SetUp();
    if (HasFatalFailure()) return;
    analyzer = Open<TSpectrumDialog>("DIALOG_SPA", "RP2");
    Click(analyzer.get(), kSpectrumSingleSweep);
  }
  std::unique_ptr<TSpectrumDialog> analyzer;
};

TEST_F(SpectrumStripTest, PeakAndPointerInHertzAndDecibels) {
  // A peak of magnitude 16384 at bin 82 on a floor of 100.
  std::string frame;
  for (int k = 0; k < 256; ++k) frame += k == 82 ? "40000000" : "00640000";
  board.Send("2" + frame + "Q");
  PollUntilDrawn(*analyzer);
  EXPECT_EQ(Utf8(analyzer->MeasureStrip), "peak 999.4 Hz  16384 (-6.0 dBFS)");
  QTest::mouseMove(analyzer.get(), QPoint(64 + 2 * 82, 160));
  // The bin under the pointer, not the pointer's height: the peak's own value.
  EXPECT_EQ(Utf8(analyzer->PointerStrip), "pointer on peak 999.4 Hz  16384 (-6.0 dBFS)");
  QTest::mouseMove(analyzer.get(), QPoint(64 + 64, 310));
  EXPECT_EQ(Utf8(analyzer->PointerStrip), "pointer 390.0 Hz  100 (-50.3 dBFS)") << "one division, on the floor";
  // The span's hertz, not the ladder's rounded text: " 20 hz/div" is 19.5 Hz.
  for (int i = 0; i < 4; ++i) Click(analyzer.get(), kSpectrumSweepUp);
  EXPECT_EQ(analyzer->SweepText->text().toStdString(), "  20 hz/div");
  EXPECT_EQ(Utf8(analyzer->MeasureStrip), "peak 49.97 Hz  16384 (-6.0 dBFS)");
  EXPECT_EQ(Utf8(analyzer->PointerStrip), "pointer 19.50 Hz  100 (-50.3 dBFS)");
  QTest::mouseMove(analyzer.get(), QPoint(600, 200));  // beside the plot
  EXPECT_EQ(Utf8(analyzer->PointerStrip), "");
  // The marker: a small triangle above the peak's point, only over black.
  const int x = BinX(82);
  const int y = BinY(16384);
  const QImage shot = analyzer->grab().toImage();
  EXPECT_EQ(shot.pixel(x, y - 3), kPeakMarkerColor);
  EXPECT_EQ(shot.pixel(x - 4, y - 7), kPeakMarkerColor);
  EXPECT_EQ(shot.pixel(x + 4, y - 7), kPeakMarkerColor);
  EXPECT_EQ(shot.pixel(x + 5, y - 7), kPlotBlack);
  // Not in the saved picture.
  const QImage picture = analyzer->Picture();
  EXPECT_EQ(picture.pixel(x - 64, y - 3 - 10), kPlotBlack);
}

TEST_F(SpectrumStripTest, AFrameWithABadBinDrawsEveryOtherBin) {
  std::string whole;
  for (int k = 0; k < 256; ++k) {
    char bin[16];
    std::snprintf(bin, sizeof bin, "%04X0000", static_cast<unsigned>(8000 + 6000 * std::sin(k / 5.0)));
    whole += bin;
  }
  board.Send("2" + whole + "Q");
  PollUntilDrawn(*analyzer);
  const QImage full = analyzer->Picture();
  ASSERT_EQ(analyzer->LastFrame().size(), 256u);

  std::string broken = whole;
  broken.replace(8 * 120, 1, "G");  // one bad character, which leaves bin 120 unreadable
  Click(analyzer.get(), kSpectrumStart);
  EXPECT_EQ(board.Receive(21), "P00000001000940250001");
  board.Send(broken + "Q");
  PollUntilDrawn(*analyzer);
  ASSERT_EQ(analyzer->LastFrame().size(), 255u);
  EXPECT_EQ(analyzer->LastFrame()[120].Index, 121);
  const QImage gap = analyzer->Picture();
  // Every pixel is the whole frame's, but those of the two segments that would join bin 120.
  int lost = 0;
  for (int y = 0; y < full.height(); ++y) {
    for (int x = 0; x < full.width(); ++x) {
      if (gap.pixel(x, y) == full.pixel(x, y)) continue;
      ASSERT_EQ(full.pixel(x, y), kPlotGreen) << x << ", " << y;
      ASSERT_NE(gap.pixel(x, y), kPlotGreen) << x << ", " << y;
      ASSERT_TRUE(x + 64 >= BinX(119) && x + 64 <= BinX(121)) << x << ", " << y;
      ++lost;
    }
  }
  EXPECT_GT(lost, 0);
  // The bins after the bad one are there, to the end of the plot.
  int greenRight = 0;
  for (int x = BinX(122) - 64; x < 512; ++x)
    for (int y = 0; y < gap.height(); ++y) greenRight += gap.pixel(x, y) == kPlotGreen;
  EXPECT_GT(greenRight, 250);
}

// On the emulated board: "Recv 1" carries a 1 kHz sine, which lies at bin 41, 82 and 164 at
// 780, 390 and 195 Hz a division, 999.375 Hz each time.

struct SpanCase : NamedCase {
  int sweepClicks;  // "v" below 0, "^" above, from 390 Hz a division
  const char* spanText;
  int bin;
};

class PeakOnTheEmulatedBoard : public GuiTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(PeakOnTheEmulatedBoard, TheSineOfRecv1IsAtOneKilohertz) {
  const SpanCase& c = GetParam();
  TMarlixWindow* window = Start("CommPort=SIM\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  ASSERT_GE(window->Line().Id(), 0);
  auto analyzer = std::make_unique<TSpectrumDialog>(window, window->Line(), "DIALOG_SPA");
  ASSERT_EQ(analyzer->StartupResult, 0);
  analyzer->open();
  Click(analyzer.get(), kSpectrumSingleSweep);
  for (int i = 0; i < std::abs(c.sweepClicks); ++i) Click(analyzer.get(), c.sweepClicks < 0 ? kSpectrumSweepDown : kSpectrumSweepUp);
  EXPECT_EQ(analyzer->SweepText->text().toStdString(), c.spanText);
  Click(analyzer.get(), kSpectrumStart);
  ASSERT_TRUE(WaitUntil(
      [&] {
        analyzer->Poll();
        return !analyzer->LastFrame().empty();
      }))
      << "no frame drawn";
  const std::optional<SpectrumPoint> peak = PeakOf(analyzer->LastFrame());
  ASSERT_TRUE(peak);
  EXPECT_EQ(peak->Index, c.bin);
  const double hz = BinFrequencyHz(peak->Index, analyzer->Model().SpanStep);
  EXPECT_NEAR(hz, 1000.0, BinWidthHz(analyzer->Model().SpanStep) / 2);
  EXPECT_EQ(Utf8(analyzer->MeasureStrip).substr(0, 14), "peak 999.4 Hz ");
  // The marker points at the peak from above.
  const QImage shot = analyzer->grab().toImage();
  EXPECT_EQ(shot.pixel(BinX(peak->Index), BinY(peak->Value) - 3), kPeakMarkerColor);
  analyzer->Exit();
}

INSTANTIATE_TEST_SUITE_P(Spans, PeakOnTheEmulatedBoard,
                         ::testing::Values(SpanCase{"At780HzADivision", -1, " 780 hz/div", 41},
                                           SpanCase{"At390HzADivision", 0, " 390 hz/div", 82},
                                           SpanCase{"At195HzADivision", 1, " 195 hz/div", 164}),
                         CaseName());

}  // namespace
}  // namespace marlix::test
