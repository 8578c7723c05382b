// The spectrum analyzer dialog on the offscreen platform, with a pseudo-terminal playing the
// board: its controls from the template, its set-up, its ladders and command line, the polyline
// it draws on both scales, Max Hold's clearing, its sweeps, its menu and readout, how it ends;
// and on the emulated board (CommPort=SIM), the spectrum of "Recv 1".
// Deadlines only keep a broken build from hanging.

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls_menu.h"
#include "dialog_controls.h"
#include "gui_support.h"
#include "instrument_dialog_test.h"
#include "modal_watch.h"
#include "named_case.h"
#include "plot_canvas.h"
#include "qt_desktop.h"
#include "spectrum_dialog.h"
#include "spectrum_readout.h"

namespace marlix::test {
namespace {

constexpr char kInitialLine[] = "P00000001000940250001";

/** A frame of 256 bins, bin k being the eight hex digits of of(k), and its closing "Q". */
std::string Frame(const std::function<std::string(int)>& of) {
  std::string text;
  for (int k = 0; k < 256; ++k) text += of(k);
  return text + "Q";
}
std::string FlatFrame(const std::string& bin) {
  return Frame([&](int) { return bin; });
}
/** A bin whose real part is the magnitude and whose imaginary part is 0. */
std::string Magnitude(int m) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X0000", static_cast<unsigned>(m));
  return text;
}

std::string Hex(QRgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(c));
  return text;
}

/** The rows in which the column shows the colour, in the plot and the row below it. */
std::vector<int> RowsInColumn(const QImage& shot, int x, PlotColor color) {
  std::vector<int> rows;
  for (int y = 10; y <= 310; ++y)
    if (shot.pixel(x, y) == color) rows.push_back(y);
  return rows;
}

/** How many pixels of the plot and the row below it show the colour. */
int CountInPlot(const QImage& shot, PlotColor color) {
  int count = 0;
  for (int y = 10; y <= 310; ++y)
    for (int x = 64; x < 576; ++x) count += shot.pixel(x, y) == color;
  return count;
}

std::string TextOf(const QLabel* label) { return label->text().toStdString(); }

class SpectrumDialogTest : public InstrumentDialogTest {
 protected:
  std::unique_ptr<TSpectrumDialog> OpenAnalyzer() { return Open<TSpectrumDialog>("DIALOG_SPA", "RP2"); }
};

// Where the controls stand: instrument_dialog_test.cpp.
TEST_F(SpectrumDialogTest, ThreeRadioGroupsEachExcludeOnlyTheirOwnButtons) {
  auto analyzer = OpenAnalyzer();
  // Three radio groups, each excluding only its own buttons.
  std::vector<std::vector<int>> groups;
  for (const QButtonGroup* group : analyzer->Controls().RadioGroups()) {
    groups.emplace_back();
    for (const QAbstractButton* b : group->buttons()) groups.back().push_back(b->property("controlId").toInt());
  }
  const std::vector<std::vector<int>> expected{{104, 105}, {109, 110}, {121, 123, 122}};
  EXPECT_EQ(groups, expected);
  analyzer->LogAmp->click();
  analyzer->PersistInteg->click();
  EXPECT_FALSE(analyzer->LinearAmp->isChecked());
  EXPECT_FALSE(analyzer->PersistOff->isChecked());
  EXPECT_TRUE(analyzer->RecurSweep->isChecked());
  EXPECT_TRUE(analyzer->LogAmp->isChecked());
}

TEST_F(SpectrumDialogTest, SetUpChecksAndTexts) {
  auto analyzer = OpenAnalyzer();
  EXPECT_EQ(analyzer->windowTitle().toStdString(), "Spectrum Analyzer");
  EXPECT_EQ(TextOf(analyzer->VertText), " 0.8 v/div");
  EXPECT_EQ(TextOf(analyzer->SweepText), " 390 hz/div");
  EXPECT_EQ(TextOf(analyzer->PortText), "Recv 1");
  for (QAbstractButton* on : std::initializer_list<QAbstractButton*>{analyzer->LinearAmp, analyzer->RecurSweep,
                                                                      analyzer->PersistOff})
    EXPECT_TRUE(on->isChecked()) << on->text().toStdString();
  for (QAbstractButton* off : std::initializer_list<QAbstractButton*>{analyzer->LogAmp, analyzer->SingleSweep,
                                                                       analyzer->PersistInteg, analyzer->PersistMaxHold})
    EXPECT_FALSE(off->isChecked()) << off->text().toStdString();
  EXPECT_EQ(analyzer->Receiver().RxState(), RX_WAIT_START);
  EXPECT_EQ(analyzer->Readout().toStdString(), "");
  EXPECT_EQ(board.TakeAvailable(), "") << "nothing goes out before Start";
}

TEST_F(SpectrumDialogTest, LaddersStopAtTheirEndsAndStartSendsTheSettings) {
  auto analyzer = OpenAnalyzer();
  struct Row {
    int button;
    int presses;  // beyond the end: the last ones change nothing
    QLabel* label;
    const char* text;
  };
  for (const Row r : {Row{kSpectrumVertUp, 2, analyzer->VertText, " 1.6 v/div"},
                      Row{kSpectrumVertDown, 4, analyzer->VertText, " 0.2 v/div"},
                      Row{kSpectrumSweepDown, 4, analyzer->SweepText, "3900 hz/div"},
                      Row{kSpectrumSweepUp, 13, analyzer->SweepText, " 0.4 hz/div"}}) {
    for (int i = 0; i < r.presses; ++i) Click(analyzer.get(), r.button);
    EXPECT_EQ(TextOf(r.label), r.text) << r.button;
  }
  // The port goes round its eight labels and back; two further steps make input 7.
  std::vector<std::string> labels;
  for (int i = 0; i < 10; ++i) {
    Click(analyzer.get(), kSpectrumPort);
    labels.push_back(TextOf(analyzer->PortText));
  }
  const std::vector<std::string> expected{"Loop T1", "Recv 2", "Aux 1",  "Aux 2",   "JP203-14",
                                          "JP203-12", "Loop T2", "Recv 1", "Loop T1", "Recv 2"};
  EXPECT_EQ(labels, expected);
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "") << "settings reach the board only with the next Start";
  Click(analyzer.get(), kSpectrumStart);
  EXPECT_EQ(board.Receive(21), "P00000001270F40370001");
}

struct ScaleRow {
  const char* bin;
  int linearRow;
  int logRow;
};

// Each row's bin fills eight neighbouring bins of the frame, the rest being 0.
const std::vector<ScaleRow> kScaleRows{
    {"00000000", 310, 310}, {"7FFF0000", 10, 52},   {"80000000", 10, 10},   {"7FFF7FFF", 10, 10},
    {"03000400", 299, 156}, {"000B0000", 310, 307}, {"00320000", 310, 259}, {"01F40000", 306, 186},
    {"006C0000", 310, 235}, {"006D0000", 309, 234}, {"0000FFFF", 310, 310},
};

class SpectrumScale : public SpectrumDialogTest, public ::testing::WithParamInterface<Named<bool>> {};

TEST_P(SpectrumScale, APolylineThroughEachBinAtItsRow) {
  const bool log = GetParam().value;
  auto analyzer = OpenAnalyzer();
  if (log) analyzer->LogAmp->click();
  Click(analyzer.get(), kSpectrumSingleSweep);  // so that no line follows the frame
  board.Send("2" + Frame([](int k) {
               const size_t row = static_cast<size_t>(k / 8);
               return row < kScaleRows.size() ? std::string(kScaleRows[row].bin) : std::string("00000000");
             }));
  PollUntilDrawn(*analyzer);
  const QImage shot = analyzer->grab().toImage();
  for (size_t i = 0; i < kScaleRows.size(); ++i) {
    const int y = log ? kScaleRows[i].logRow : kScaleRows[i].linearRow;
    // Between the run's third and fourth bins the line is flat: the one pixel of the column.
    const int x = 64 + 2 * (8 * static_cast<int>(i) + 3) + 1;
    EXPECT_EQ(RowsInColumn(shot, x, kPlotGreen), std::vector<int>{y}) << kScaleRows[i].bin;
  }
  // The first line runs from the middle of the left edge down to bin 0 at row 310.
  EXPECT_EQ(RowsInColumn(shot, 64, kPlotGreen).front(), 160);
  EXPECT_EQ(RowsInColumn(shot, 64, kPlotGreen).back(), 310);
  // The last bins are 0: the line ends along row 310 short of its last point, x = 574.
  EXPECT_EQ(RowsInColumn(shot, 573, kPlotGreen), std::vector<int>{310});
  EXPECT_EQ(RowsInColumn(shot, 574, kPlotGreen), std::vector<int>{});
  // The plot around the line is still the graticule.
  EXPECT_EQ(Hex(shot.pixel(64 + 2 * 100, 100)), Hex(kPlotBlack));
  EXPECT_EQ(Hex(shot.pixel(128, 16)), Hex(kPlotBlue));
  ASSERT_EQ(analyzer->LastFrame().size(), 256u);
  EXPECT_EQ(analyzer->LastFrame()[8].Magnitude, 32767);
}

INSTANTIATE_TEST_SUITE_P(Spectrum, SpectrumScale,
                         ::testing::Values(Named<bool>{"Linear", false}, Named<bool>{"Log", true}), CaseName());

TEST_F(SpectrumDialogTest, AShortFrameIsDrawnOnlyAsFarAsItsBinsGoAndTheTraceIsKept) {
  auto analyzer = OpenAnalyzer();
  Click(analyzer.get(), kSpectrumSingleSweep);
  // The start digit first: only text collected after it is complete with its "Q".
  board.Send("2");
  ASSERT_TRUE(WaitUntil([&] {
    analyzer->Poll();
    return analyzer->Receiver().RxState() == RX_COLLECTING;
  }));
  // Ten whole bins at full scale and half of the eleventh.
  std::string text;
  for (int k = 0; k < 10; ++k) text += "7FFF0000";
  board.Send(text + "7FFFQ");
  PollUntilDrawn(*analyzer);
  ASSERT_EQ(analyzer->LastFrame().size(), 10u);
  const QImage shot = analyzer->grab().toImage();
  EXPECT_EQ(RowsInColumn(shot, 81, kPlotGreen), std::vector<int>{10});
  for (int x = 82; x < 576; ++x) ASSERT_EQ(RowsInColumn(shot, x, kPlotGreen), std::vector<int>{}) << x;
  // The trace is a picture of the window: painting the window again shows it again.
  analyzer->repaint();
  Spin(20);
  EXPECT_EQ(RowsInColumn(analyzer->grab().toImage(), 81, kPlotGreen), std::vector<int>{10});
}

TEST_F(SpectrumDialogTest, ClickingMaxHoldDropsTheHeldValues) {
  auto analyzer = OpenAnalyzer();
  Click(analyzer.get(), kSpectrumSingleSweep);
  Click(analyzer.get(), kSpectrumMaxHold);
  struct Step {
    const char* what;
    int magnitude;
    bool clickMaxHold;  // before the frame
    int row;
  };
  // Rows 310 - m / 109: 21800 at 110, 10900 at 210.
  std::string startDigit = "2";  // before the first frame only
  for (const Step s : {Step{"first", 21800, false, 110}, Step{"lower", 10900, false, 110},
                       Step{"after Max Hold again", 10900, true, 210}}) {
    if (s.clickMaxHold) Click(analyzer.get(), kSpectrumMaxHold);
    board.Send(startDigit + FlatFrame(Magnitude(s.magnitude)));
    startDigit.clear();
    PollUntilDrawn(*analyzer);
    EXPECT_EQ(RowsInColumn(analyzer->grab().toImage(), 300, kPlotGreen), std::vector<int>{s.row}) << s.what;
  }
  EXPECT_TRUE(analyzer->PersistMaxHold->isChecked());
}

TEST_F(SpectrumDialogTest, SingleSweepBlanksAtStartAndAsksForNoMore) {
  auto analyzer = OpenAnalyzer();
  Click(analyzer.get(), kSpectrumSingleSweep);
  Click(analyzer.get(), kSpectrumStart);
  EXPECT_EQ(board.Receive(21), kInitialLine);
  board.Send("2" + FlatFrame(Magnitude(10900)));
  PollUntilDrawn(*analyzer);
  // Down from (64, 160) to row 210, then along it to the last point, which is not drawn.
  EXPECT_EQ(CountInPlot(analyzer->grab().toImage(), kPlotGreen), 50 + 510);
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "") << "a single sweep sends no next line";

  Click(analyzer.get(), kSpectrumStart);
  EXPECT_EQ(CountInPlot(analyzer->grab().toImage(), kPlotGreen), 0) << "blank at once, before any reply";
  EXPECT_EQ(board.Receive(21), kInitialLine);
}

TEST_F(SpectrumDialogTest, RecurrentSweepAsksForTheNextFrameAndKeepsTheTraceAtStart) {
  auto analyzer = OpenAnalyzer();
  board.Send("2" + FlatFrame(Magnitude(10900)));
  PollUntilDrawn(*analyzer);
  EXPECT_EQ(board.Receive(21), kInitialLine) << "the drawn frame asks for the next";
  Click(analyzer.get(), kSpectrumStart);
  EXPECT_EQ(board.Receive(21), kInitialLine);
  EXPECT_EQ(RowsInColumn(analyzer->grab().toImage(), 300, kPlotGreen), std::vector<int>{210})
      << "Start does not blank in recurrent sweep";
  // The next frame replaces the trace.
  board.Send(FlatFrame(Magnitude(21800)));
  PollUntilDrawn(*analyzer);
  EXPECT_EQ(RowsInColumn(analyzer->grab().toImage(), 300, kPlotGreen), std::vector<int>{110});
}

TEST_F(SpectrumDialogTest, HelpOpensTheHelpFileAtContextThree) {
  auto analyzer = OpenAnalyzer();
  Click(analyzer.get(), kSpectrumHelp);
  ASSERT_EQ(desktop.help.size(), 1u);
  EXPECT_EQ(desktop.help[0].owner, HandleOf(analyzer.get()));
  EXPECT_EQ(desktop.help[0].file, "MRLXDEV.HLP");
  EXPECT_EQ(desktop.help[0].command, kHelpContext);
  EXPECT_EQ(desktop.help[0].data, 3u);
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "");
}

TEST_F(SpectrumDialogTest, ReadoutMenuAndExportsOfTheLastFrameSendNothing) {
  auto analyzer = OpenAnalyzer();
  Click(analyzer.get(), kSpectrumSingleSweep);  // so that no line follows the frame
  std::unique_ptr<QMenu> before = analyzer->MakePlotMenu();
  ASSERT_EQ(before->actions().size(), 5);
  EXPECT_EQ(before->actions()[0]->text().toStdString(), "Save picture...");
  EXPECT_EQ(before->actions()[1]->text().toStdString(), "Save spectrum...");
  EXPECT_EQ(before->actions()[2]->text().toStdString(), "Copy picture");
  EXPECT_EQ(before->actions()[3]->text().toStdString(), "Clear cursors");
  EXPECT_EQ(before->actions()[4]->text().toStdString(), "Save picture with cursors...");
  EXPECT_FALSE(before->actions()[1]->isEnabled()) << "no spectrum before the first frame";

  // A peak of magnitude 1280 at bin 82 with half of it either side, on a floor of 10.
  board.Send("2" + Frame([](int k) {
               if (k == 82) return std::string("03000400");
               if (k == 81 || k == 83) return std::string("01800200");
               return Magnitude(10);
             }));
  PollUntilDrawn(*analyzer);
  EXPECT_TRUE(analyzer->MakePlotMenu()->actions()[1]->isEnabled());
  EXPECT_EQ(analyzer->Readout().toStdString(), "peak bin 82  value 1280");
  EXPECT_EQ(analyzer->windowTitle().toStdString(), "Spectrum Analyzer \u2014 peak bin 82  value 1280");

  ASSERT_TRUE(analyzer->SaveData(QStringLiteral("spectrum.csv")));
  QFile csv(QStringLiteral("spectrum.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = csv.readAll().split('\n');
  ASSERT_EQ(lines.size(), 259);  // comment, header, 256 bins, the empty rest after the last line end
  EXPECT_TRUE(QString::fromLatin1(lines[0]).contains(QRegularExpression(QStringLiteral(
      "^# span 390 Hz/div, vertical 0.8 V/div, input Recv 1, linear amplitude, persistence off, date "
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"))))
      << lines[0].toStdString();
  EXPECT_EQ(lines[1], "frequency_hz,re,im,magnitude,value");
  EXPECT_EQ(lines[2], "0,10,0,10,10");
  EXPECT_EQ(lines[84], "999.375,768,1024,1280,1280");  // bin 82, 12.1875 Hz a bin
  EXPECT_EQ(lines[85], "1011.5625,384,512,640,640");

  ASSERT_TRUE(analyzer->SavePicture(analyzer->Picture(), QStringLiteral("plot.png")));
  QImage picture(QStringLiteral("plot.png"));
  ASSERT_EQ(picture.size(), QSize(512, 301));
  EXPECT_EQ(Hex(picture.pixel(2 * 82, 299 - 10)), Hex(kPlotGreen));  // bin 82 at row 299
  EXPECT_EQ(Hex(picture.pixel(2 * 100, 310 - 10)), Hex(kPlotGreen));  // the floor at row 310
  analyzer->CopyPicture();
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(512, 301));

  // In Log the same frame shows the peak at its logarithm.
  analyzer->LogAmp->click();
  board.Send(FlatFrame(Magnitude(10)).replace(8 * 82, 8, "03000400"));
  PollUntilDrawn(*analyzer);
  EXPECT_EQ(analyzer->Readout().toStdString(), "peak bin 82  value 16857");

  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "");
}

// Through the Instruments command: RunInstrument, the main window's timer, and the ways out.

TEST_F(SpectrumDialogTest, RecurrentSweepRunsFromTheTimerUntilExitSendsR) {
  board.Send("Marlix> ");
  bool ran = false;
  OnModal watch([&](QWidget* modal) {
    auto* analyzer = qobject_cast<TSpectrumDialog*>(modal);
    ASSERT_NE(analyzer, nullptr);
    ran = true;
    EXPECT_EQ(window->OpenInstrument(), static_cast<TInstrumentPoll*>(analyzer));
    EXPECT_EQ(board.Receive(3), "RP2");
    Click(analyzer, kSpectrumStart);
    EXPECT_EQ(board.Receive(21), kInitialLine);
    board.Send("2" + FlatFrame(Magnitude(10900)));
    EXPECT_EQ(board.Receive(21), kInitialLine) << "sent by Poll once the frame was drawn";
    board.Send(FlatFrame(Magnitude(21800)));
    EXPECT_EQ(board.Receive(21), kInitialLine);
    EXPECT_EQ(RowsInColumn(analyzer->grab().toImage(), 300, kPlotGreen), std::vector<int>{110});
    Click(analyzer, kSpectrumExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmSpectrum));
  EXPECT_TRUE(ran);
  EXPECT_EQ(board.Receive(1), "R");
  EXPECT_EQ(window->OpenInstrument(), nullptr);
  EXPECT_TRUE(desktop.messages.empty());
}

// On the emulated board: "Recv 1" carries a 1 kHz sine, which at 390 Hz a division (256 bins
// across 8 divisions, 12.19 Hz a bin) lies at bin 82.

class SpectrumOnTheEmulatedBoard : public GuiTest {};

TEST_F(SpectrumOnTheEmulatedBoard, TheSineOfRecv1IsOneClearPeakAtItsBin) {
  TMarlixWindow* window = Start("CommPort=SIM\nBaudRate=115200\nBitsPerWord=8\nParity=0\nNumberStopBits=0\n");
  ASSERT_GE(window->Line().Id(), 0);
  auto analyzer = std::make_unique<TSpectrumDialog>(window, window->Line(), "DIALOG_SPA");
  ASSERT_EQ(analyzer->StartupResult, 0);
  analyzer->open();
  EXPECT_EQ(TextOf(analyzer->PortText), "Recv 1");
  Click(analyzer.get(), kSpectrumSingleSweep);  // one frame is enough
  Click(analyzer.get(), kSpectrumStart);
  ASSERT_TRUE(WaitUntil(
      [&] {
        analyzer->Poll();
        return !analyzer->LastFrame().empty();
      }))
      << "no frame drawn";
  const std::vector<SpectrumPoint>& frame = analyzer->LastFrame();
  ASSERT_EQ(frame.size(), 256u);
  const std::optional<SpectrumPoint> peak = PeakOf(frame);
  ASSERT_TRUE(peak);
  EXPECT_EQ(peak->Index, 82);
  // Clear: well above the plot's floor, and every bin but its neighbours far below it.
  EXPECT_GT(BinY(peak->Value), 10);
  EXPECT_LT(BinY(peak->Value), 300);
  for (const SpectrumPoint& p : frame) {
    if (std::abs(p.Index - 82) > 1) {
      EXPECT_LT(p.Value, peak->Value / 10) << "bin " << p.Index;
    }
  }
  const QImage shot = analyzer->grab().toImage();
  EXPECT_EQ(Hex(shot.pixel(BinX(82), BinY(peak->Value))), Hex(kPlotGreen));
  EXPECT_EQ(RowsInColumn(shot, BinX(40) + 1, kPlotGreen).size(), 1u) << "flat far from the peak";
  analyzer->Exit();
}

}  // namespace
}  // namespace marlix::test
