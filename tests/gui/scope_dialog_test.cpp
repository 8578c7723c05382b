// The oscilloscope dialog on the offscreen platform, with a pseudo-terminal playing the board:
// its controls from the template, its set-up, the pixels it draws, its sweeps and persistence,
// how it ends, and what it sends.

#include <sys/stat.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls_menu.h"
#include "dialog_controls.h"
#include "file_answers.h"
#include "gui_support.h"
#include "instrument_dialog_test.h"
#include "modal_watch.h"
#include "named_case.h"
#include "plot_canvas.h"
#include "qt_desktop.h"
#include "scope_dialog.h"
#include "test_texts.h"

namespace marlix::test {
namespace {

// What Start sends with the settings untouched: a P and five groups of four hex digits, 21
// characters, which is why the tests take 21 from the board.
constexpr char kInitialLine[] = "P00000001000940250001";

// The same value in each place, so the trace is a level line whose points can be counted in a
// single row.
std::string FlatFrame(int16_t value) {
  return ScopeFrameText([value](int) { return value; });
}

// Colours are compared as text so that a failure prints them as eight hex digits, alpha first. The
// buffer holds these and the closing null with room to spare.
std::string Hex(QRgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(c));
  return text;
}

/** What the dialog shows at a client pixel. */
std::string Shown(QWidget* dialog, int x, int y) { return Hex(dialog->grab().toImage().pixel(x, y)); }

// A position in the dialog's client area, not in the plot's picture, which starts at (64, 10) of
// the dialog.
struct PixelRow {
  int x, y;
  PlotColor color;
};

// Grabs the dialog once for all the rows, so they are checked against one and the same painting.
void ExpectShown(QWidget* dialog, const std::vector<PixelRow>& rows, const std::string& what) {
  const QImage shot = dialog->grab().toImage();
  for (const PixelRow& p : rows)
    EXPECT_EQ(Hex(shot.pixel(p.x, p.y)), Hex(p.color)) << what << " at (" << p.x << ", " << p.y << ")";
}

/** How many pixels of the row (across the plot) show the colour. */
int CountInRow(QWidget* dialog, int y, PlotColor color) {
  const QImage shot = dialog->grab().toImage();
  int count = 0;
  // The plot takes the columns 64 to 575, one for each of the 512 samples, so a full level trace
  // counts 512.
  for (int x = 64; x < 576; ++x) count += shot.pixel(x, y) == color;
  return count;
}

class ScopeDialogTest : public InstrumentDialogTest {
 protected:
  // Names the template, and the text that the board receives when the dialog is opened from the
  // Instruments command.
  std::unique_ptr<TScopeDialog> OpenScope() { return Open<TScopeDialog>("DIALOG_OSC", "RP1"); }
};

// Where the other controls stand: instrument_dialog_test.cpp.
TEST_F(ScopeDialogTest, TheFrameAndTheNoteStandWithoutIds) {
  auto scope = OpenScope();
  // The frame around the controls and the note, which have no ids.
  const std::vector<QWidget*>& all = scope->Controls().InOrder();
  // Guards the fixed positions 12 and 28 below. They are the only way to these controls, which
  // have no ids, and they shift if the template gains or loses a control.
  ASSERT_EQ(all.size(), 31u);
  EXPECT_EQ(all[12]->geometry(), QRect(12, 312, 606, 136));
  EXPECT_EQ(qobject_cast<QLabel*>(all[28])->text().toStdString(), "Note: calibration is only approximate.  See Help.");
  // Mouse events pass through the frame to the buttons it covers. Otherwise it would swallow their
  // clicks.
  EXPECT_TRUE(all[12]->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the frame lies over buttons";
}

// A dialog asks only for the controls its own template makes; asking for another id, or for a
// control as another kind, stops the program with a message that names both.
TEST(DialogControls, AControlNotInTheTemplateStopsTheProgram) {
  // Runs the dying part in a newly started copy of the program, since a plain fork of a process
  // with threads can hang.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QDialog dialog;
  const TDialogControls controls = BuildDialog(dialog, *FindDialogTemplate("DIALOG_OSC"));
  // Shows that 101 exists as a button, so the first death below is due to the kind alone and the
  // second to the missing id.
  EXPECT_EQ(controls.Get<QPushButton>(101)->text().toStdString(), "Exit");
  EXPECT_DEATH(controls.Get<QLabel>(101), "no control 101 of the kind QLabel");
  EXPECT_DEATH(controls.Get<QPushButton>(999), "no control 999 of the kind QPushButton");
}

// Each click is followed by a look at the other groups, because radio buttons with one parent
// would exclude each other if they were not grouped.
TEST_F(ScopeDialogTest, RadioButtonsExcludeOnlyTheirOwnGroupAndSendNothing) {
  auto scope = OpenScope();
  ASSERT_EQ(scope->Controls().RadioGroups().size(), 3u);
  scope->NegSlope->click();
  EXPECT_FALSE(scope->PosSlope->isChecked());
  EXPECT_TRUE(scope->RecurSweep->isChecked());
  EXPECT_TRUE(scope->PersistOff->isChecked());
  scope->SingleSweep->click();
  EXPECT_FALSE(scope->RecurSweep->isChecked());
  EXPECT_TRUE(scope->NegSlope->isChecked());
  scope->PersistInf->click();
  EXPECT_FALSE(scope->PersistOff->isChecked());
  EXPECT_TRUE(scope->SingleSweep->isChecked());
  scope->AutoTrigger->click();
  // Asked after all the clicks, so none of them sent anything by itself.
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "") << "settings reach the board only with the next Start";
  Click(scope.get(), kScopeStart);
  // Against kInitialLine the second and the fifth group have gone from 0001 to 0000. The sweep and
  // the persistence leave the line as it was.
  EXPECT_EQ(board.Receive(21), "P00000000000940250000");
}

TEST_F(ScopeDialogTest, SetUpChecksAndTexts) {
  auto scope = OpenScope();
  EXPECT_EQ(scope->windowTitle().toStdString(), "Oscilloscope");
  EXPECT_EQ(scope->VertText->text().toStdString(), "0.4 v/div");
  // The text at opening has two spaces after the 10, unlike the ladder's own text for the same
  // step, which appears once the buttons have been used.
  EXPECT_EQ(scope->SweepText->text().toStdString(), "10  ms/div");
  EXPECT_EQ(scope->PortText->text().toStdString(), "Recv 1");
  // The list's type is spelled out so that buttons of different classes can stand in it as
  // pointers to their common base.
  for (QAbstractButton* on : std::initializer_list<QAbstractButton*>{scope->PosSlope, scope->RecurSweep,
                                                                      scope->PersistOff, scope->AutoTrigger})
    EXPECT_TRUE(on->isChecked()) << on->text().toStdString();
  for (QAbstractButton* off :
       std::initializer_list<QAbstractButton*>{scope->NegSlope, scope->SingleSweep, scope->PersistInf})
    EXPECT_FALSE(off->isChecked()) << off->text().toStdString();
  // The receiver waits for a reply from the moment of opening, which is why some tests can send a
  // frame without pressing Start.
  EXPECT_EQ(scope->Receiver().RxState(), RX_WAIT_START);
  EXPECT_EQ(board.TakeAvailable(), "") << "nothing goes out before Start";
}

TEST_F(ScopeDialogTest, ButtonsStepTheirLaddersAndStartSendsTheSettings) {
  auto scope = OpenScope();
  Click(scope.get(), kScopeVertUp);
  EXPECT_EQ(scope->VertText->text().toStdString(), "0.8 v/div");
  // Pressed again at the top of the ladder: the step must stay where it is and not wrap round or
  // run past the end.
  Click(scope.get(), kScopeVertUp);
  EXPECT_EQ(scope->VertText->text().toStdString(), "0.8 v/div") << "at the end nothing changes";
  Click(scope.get(), kScopeSweepDown);
  EXPECT_EQ(scope->SweepText->text().toStdString(), "  5 ms/div");
  Click(scope.get(), kScopeSweepUp);
  EXPECT_EQ(scope->SweepText->text().toStdString(), " 10 ms/div") << "the ladder's own text for 10";
  // Leaves the sweep one step above its start, so the line sent below has to differ from
  // kInitialLine.
  Click(scope.get(), kScopeSweepUp);
  Click(scope.get(), kScopePort);
  EXPECT_EQ(scope->PortText->text().toStdString(), "Loop T1");
  Click(scope.get(), kScopeLowerLevel);
  // Five kinds of buttons have been pressed by now and the board has heard of none.
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "");
  Click(scope.get(), kScopeStart);
  // The first, third and fourth groups differ from kInitialLine, the second and fifth do not, as
  // neither the slope nor the trigger's mode was touched.
  EXPECT_EQ(board.Receive(21), "PFC1800010013401E0001");
}

TEST_F(ScopeDialogTest, GraticuleIsDrawnAtItsPixels) {
  auto scope = OpenScope();
  // Most points come in pairs, one on a dot and one in the gap beside it, so that a solid line
  // would fail as well as a missing one. The columns 64 and 575 and the rows 10 and 309 are the
  // plot's edges.
  ExpectShown(scope.get(),
              {{100, 50, kPlotBlack}, {65, 10, kPlotBlue}, {67, 10, kPlotBlack}, {192, 16, kPlotBlue},
               {192, 13, kPlotBlack}, {575, 100, kPlotBlue}, {575, 103, kPlotBlack}, {70, 235, kPlotBlue},
               {73, 235, kPlotBlack}, {128, 235, kPlotBlack}, {64, 85, kPlotBlue}, {70, 309, kPlotBlue}},
              "graticule");
  // Outside the plot the dialog shows its own background.
  const QRgb background = scope->palette().color(QPalette::Window).rgb();
  // Each point lies one pixel beyond one of the four edges, which catches a plot drawn one pixel
  // too large.
  for (const QPoint p : {QPoint(63, 50), QPoint(576, 50), QPoint(100, 9), QPoint(100, 310)})
    EXPECT_EQ(Shown(scope.get(), p.x(), p.y()), Hex(background)) << p.x() << ", " << p.y();
}

// The line is moved up, back, and then below the centre. At each place the old row is looked at
// too, because moving the line has to give back what it covered.
TEST_F(ScopeDialogTest, TriggerLineFollowsTheLevelButtons) {
  auto scope = OpenScope();
  struct Row {
    int button;  // pressed before looking; 0 for none
    int y;
    int oldY;    // where the line was, now plain grid or black again
  };
  // One press moves the line by four rows, and raising the level makes the row number smaller. The
  // rows build on each other, so their order matters.
  for (const Row r : {Row{0, 160, 0}, Row{kScopeRaiseLevel, 156, 160}, Row{kScopeLowerLevel, 160, 156},
                      Row{kScopeLowerLevel, 164, 160}}) {
    if (r.button) Click(scope.get(), r.button);
    const std::string what = "line at " + std::to_string(r.y);
    // The line is broken: red at 64 and 66, black at 67, red again at 70.
    ExpectShown(scope.get(), {{64, r.y, kPlotRed}, {66, r.y, kPlotRed}, {67, r.y, kPlotBlack}, {70, r.y, kPlotRed}},
                what);
    // On its row the line replaces the grid completely, so no blue may show through its gaps.
    EXPECT_EQ(CountInRow(scope.get(), r.y, kPlotBlue), 0) << what;
    // The first row has no earlier line to look for, which its 0 stands for.
    if (r.oldY) {
      EXPECT_EQ(CountInRow(scope.get(), r.oldY, kPlotRed), 0) << what;
    }
  }
  // Row 160 is both the centre line and the first place of the trigger line. With the trigger at
  // 164 now, the blue dots must have been drawn again.
  EXPECT_EQ(CountInRow(scope.get(), 160, kPlotBlue), 257) << "the centre line is back";
}

TEST_F(ScopeDialogTest, AFrameIsDrawnAtItsRowsAndKeptOverRepaints) {
  auto scope = OpenScope();
  Click(scope.get(), kScopeStart);
  EXPECT_EQ(board.Receive(21), kInitialLine);
  // A sample falls in row 160 - value / 218, rounded towards zero. 32767 gives 150 and row 10,
  // -32768 gives row 310, 218 and -218 give 159 and 161, and 217 is still 0 and row 160.
  const int16_t values[] = {0x7FFF, static_cast<int16_t>(0x8000), 0x00DA, static_cast<int16_t>(0xFF26), 0x00D9};
  // The first reply starts with a "1" before the samples. Frames that follow it in a recurrent
  // sweep come without.
  board.Send("1" + ScopeFrameText([&](int i) { return values[i % 5]; }));
  PollUntilDrawn(*scope);
  // Column 64 + i shows values[i % 5], so 573 is sample 509 with the value 217. The black point at
  // (65, 159) shows that samples are single points with no line between them, and the red ones
  // that the trigger line stays visible.
  ExpectShown(scope.get(),
              {{64, 10, kPlotGreen}, {65, 310, kPlotGreen}, {66, 159, kPlotGreen}, {67, 161, kPlotGreen},
               {68, 160, kPlotGreen}, {573, 160, kPlotGreen}, {574, 10, kPlotGreen}, {575, 310, kPlotGreen},
               {64, 160, kPlotRed}, {66, 160, kPlotRed}, {65, 159, kPlotBlack}},
              "frame");
  EXPECT_EQ(scope->LastFrame().size(), 512u);
  // The trace is a picture of the window: painting the window again shows it again.
  scope->repaint();
  // Gives the window time to paint, so the point is looked for after a real repaint.
  Spin(20);
  EXPECT_EQ(Shown(scope.get(), 66, 159), Hex(kPlotGreen));
}

TEST_F(ScopeDialogTest, PersistenceInfiniteKeepsEarlierTracesAndOffErasesThem) {
  auto scope = OpenScope();
  Click(scope.get(), kScopePersistInf);
  board.Send("1" + FlatFrame(0x1000));  // row 160 - 4096 / 218 = 142
  PollUntilDrawn(*scope);
  // -4096 / 218 is -18 when cut towards zero, so the row is 160 + 18 = 178.
  board.Send(FlatFrame(-0x1000));  // row 178
  PollUntilDrawn(*scope);
  // The first trace must be whole, all 512 points, beside the second.
  EXPECT_EQ(CountInRow(scope.get(), 142, kPlotGreen), 512);
  EXPECT_EQ(CountInRow(scope.get(), 178, kPlotGreen), 512);

  Click(scope.get(), kScopePersistOff);
  // Changing the setting draws nothing by itself: the old traces go when the next frame comes in.
  EXPECT_EQ(CountInRow(scope.get(), 142, kPlotGreen), 512) << "only the next frame erases";
  // 8192 / 218 is 37, and 160 - 37 = 123.
  board.Send(FlatFrame(0x2000));  // row 123
  PollUntilDrawn(*scope);
  EXPECT_EQ(CountInRow(scope.get(), 142, kPlotGreen), 0);
  EXPECT_EQ(CountInRow(scope.get(), 178, kPlotGreen), 0);
  EXPECT_EQ(CountInRow(scope.get(), 123, kPlotGreen), 512);
}

// The lowest samples fall one row below the black rectangle. Erasing only the rectangle would
// leave them standing, so the extra row has to be cleared too, to the background in the dialog and
// to black in the picture.
TEST_F(ScopeDialogTest, PersistenceOffAlsoErasesTheRowBelowThePlotWhereTheLowestSamplesFall) {
  auto scope = OpenScope();
  const QRgb background = scope->palette().color(QPalette::Window).rgb();
  // Samples of 0x8000 at every tenth place: row 310, below the black rectangle.
  board.Send("1" + ScopeFrameText([](int i) { return static_cast<int16_t>(i % 10 == 0 ? 0x8000 : 0); }));
  PollUntilDrawn(*scope);
  // The places 0, 10 and so on up to 510 make 52 points.
  ASSERT_EQ(CountInRow(scope.get(), 310, kPlotGreen), 52);
  // The picture's origin is (64, 10) in the dialog, so (104, 310) there is (40, 300) here, in the
  // last of the picture's 301 rows.
  ASSERT_EQ(Hex(scope->Picture().pixel(40, 300)), Hex(kPlotGreen)) << "the point at x 104 in the picture";
  // All samples are 0 and fall in row 160, so nothing new is drawn in row 310.
  board.Send(FlatFrame(0));
  PollUntilDrawn(*scope);
  EXPECT_EQ(CountInRow(scope.get(), 310, kPlotGreen), 0) << "no stale point survives";
  for (int x = 64; x < 576; x += 10) {
    EXPECT_EQ(Shown(scope.get(), x, 310), Hex(background)) << x << ": the dialog's background, as at opening";
    EXPECT_EQ(Hex(scope->Picture().pixel(x - 64, 300)), Hex(kPlotBlack)) << x << ": black in the picture";
  }
}

TEST_F(ScopeDialogTest, SingleSweepBlanksAtStartAndAsksForNoMore) {
  auto scope = OpenScope();
  Click(scope.get(), kScopeSingleSweep);
  Click(scope.get(), kScopeStart);
  EXPECT_EQ(board.Receive(21), kInitialLine);
  board.Send("1" + FlatFrame(0x1000));
  PollUntilDrawn(*scope);
  EXPECT_EQ(CountInRow(scope.get(), 142, kPlotGreen), 512);
  // In a recurrent sweep the drawn frame would have been answered with the next settings line.
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "") << "a single sweep sends no next line";

  Click(scope.get(), kScopeStart);
  // The board has sent nothing since Start, so only the button itself can have cleared the trace.
  EXPECT_EQ(CountInRow(scope.get(), 142, kPlotGreen), 0) << "blank at once, before any reply";
  EXPECT_EQ(board.Receive(21), kInitialLine);
}

// The counterpart of the single sweep: here Start must leave the old trace, so that the plot does
// not flicker between frames.
TEST_F(ScopeDialogTest, RecurrentWithPersistenceOffErasesOnlyWithTheNextFrame) {
  auto scope = OpenScope();
  // Start has not been pressed: the recurrent sweep is the setting at opening, and the frame alone
  // brings on the next line.
  board.Send("1" + FlatFrame(0x1000));
  PollUntilDrawn(*scope);
  EXPECT_EQ(board.Receive(21), kInitialLine) << "the drawn frame asks for the next";
  Click(scope.get(), kScopeStart);
  EXPECT_EQ(board.Receive(21), kInitialLine);
  EXPECT_EQ(CountInRow(scope.get(), 142, kPlotGreen), 512) << "Start does not blank in recurrent sweep";
}

/** A small filesystem of its own (tmpfs, mounted for the test; needs root), filled up. */
class FullDisk {
 public:
  // An empty dir_ means that there is no disk. Each way the set-up can fail leaves it empty, which
  // Mounted and the destructor go by.
  FullDisk() {
    char pattern[] = "/tmp/marlix-full-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    dir_ = pattern;
    // The user is checked first, so the mount command is not even tried without root. On failure
    // the directory just made is removed again.
    if (::getuid() != 0 || std::system(("mount -t tmpfs -o size=64k tmpfs " + dir_).c_str()) != 0) {
      ::rmdir(dir_.c_str());
      dir_.clear();
    }
  }
  ~FullDisk() {
    if (dir_.empty()) return;
    // The disk has to be unmounted first, because a directory in use as a mount point cannot be
    // removed.
    std::system(("umount " + dir_).c_str());
    ::rmdir(dir_.c_str());
  }
  bool Mounted() const { return !dir_.empty(); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen(Path(name).c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  /** Fills what is left of the disk. */
  void Fill() {
    std::FILE* filler = std::fopen(Path("filler").c_str(), "w");
    const std::string block(512, 'x');
    // Flushes after each block, because fwrite alone only fills the stream's buffer and would not
    // notice a full disk until later. The loop ends at the first block that finds no room.
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  /** The names in the directory, sorted. */
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted to be compared with a list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file that cannot be opened reads as an empty text, so a lost file fails the comparison with
  // the old contents too.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string dir_;
};

// An overwrite on a full disk used to leave the first 4 KB of the new CSV, or an empty picture,
// in place of the old file, and a picture's failure went unsaid.
TEST_F(ScopeDialogTest, SavingOnAFullDiskKeepsTheOldFileAndSaysWhy) {
  FullDisk disk;
  // Without root there is no small disk to fill, so the test is skipped and not failed.
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  auto scope = OpenScope();
  // With a single sweep the frame below is the last, and the picture and samples stay the same
  // while they are saved.
  Click(scope.get(), kScopeSingleSweep);
  board.Send("1" + FlatFrame(1000));
  PollUntilDrawn(*scope);

  const std::string old = "index,raw,volts\nthe samples of yesterday\n";
  // Both old files are written before the disk is filled. They share one text, since only its
  // survival counts and neither is read as samples or as a picture.
  disk.Put("samples.csv", old);
  disk.Put("plot.png", old);
  disk.Fill();
  for (const char* name : {"samples.csv", "plot.png"}) {
    SCOPED_TRACE(name);
    QString reason;
    const QString path = QString::fromStdString(disk.Path(name));
    const bool saved = std::string(name) == "plot.png" ? scope->SavePicture(scope->Picture(), path, &reason)
                                                        : scope->SaveData(path, &reason);
    EXPECT_FALSE(saved);
    // The system's own text for a full disk, handed on as the reason.
    EXPECT_EQ(reason.toStdString(), "No space left on device");
    EXPECT_EQ(disk.Read(name), old);
  }
  // Only the two old files and the filler may be there: a failed save must also remove what it had
  // begun to write beside them.
  EXPECT_EQ(disk.Names(), (std::vector<std::string>{"filler", "plot.png", "samples.csv"}))
      << "a partial file was left behind";
}

// The rename of a save would have put a regular file in the place of a FIFO or a socket.
TEST_F(ScopeDialogTest, SavingOverWhatIsNotARegularFileIsRefusedByItsKind) {
  auto scope = OpenScope();
  Click(scope.get(), kScopeSingleSweep);
  board.Send("1" + FlatFrame(1000));
  PollUntilDrawn(*scope);
  // Both FIFOs lie in the working directory, under the plain names that the saves are given.
  ASSERT_EQ(::mkfifo("plot.png", 0644), 0);
  ASSERT_EQ(::mkfifo("samples.csv", 0644), 0);
  for (const char* name : {"samples.csv", "plot.png"}) {
    SCOPED_TRACE(name);
    QString reason;
    const QString path = QString::fromLatin1(name);
    const bool saved = std::string(name) == "plot.png" ? scope->SavePicture(scope->Picture(), path, &reason) : scope->SaveData(path, &reason);
    EXPECT_FALSE(saved);
    EXPECT_EQ(reason.toStdString(), "a FIFO, not a regular file");
    // Looks at the kind only. Reading the FIFO would wait for a writer that does not exist.
    EXPECT_EQ(std::filesystem::status(name).type(), std::filesystem::file_type::fifo);
  }
}

TEST_F(ScopeDialogTest, HelpOpensTheHelpFileAtContextOne) {
  auto scope = OpenScope();
  Click(scope.get(), kScopeHelp);
  ASSERT_EQ(desktop.help.size(), 1u);
  // The dialog is the owner, not the main window behind it.
  EXPECT_EQ(desktop.help[0].owner, HandleOf(scope.get()));
  EXPECT_EQ(desktop.help[0].file, "MRLXDEV.HLP");
  EXPECT_EQ(desktop.help[0].command, kHelpContext);
  EXPECT_EQ(desktop.help[0].data, 1u);
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "");
}

TEST_F(ScopeDialogTest, ReadoutMenuAndExportsOfTheLastFrameSendNothing) {
  auto scope = OpenScope();
  Click(scope.get(), kScopeSingleSweep);  // so that no line follows the frame
  std::unique_ptr<QMenu> before = scope->MakePlotMenu();
  // The order is fixed here, and other tests trigger the entries by their position.
  ASSERT_EQ(before->actions().size(), 5);
  EXPECT_EQ(before->actions()[0]->text().toStdString(), "Save picture...");
  EXPECT_EQ(before->actions()[1]->text().toStdString(), "Save samples...");
  EXPECT_EQ(before->actions()[2]->text().toStdString(), "Copy picture");
  EXPECT_EQ(before->actions()[3]->text().toStdString(), "Clear cursors");
  EXPECT_EQ(before->actions()[4]->text().toStdString(), "Save picture with cursors...");
  EXPECT_FALSE(before->actions()[1]->isEnabled()) << "no samples before the first frame";

  // Half the samples at +16350 (one division, 0.4 V at the initial step), half at -8175.
  board.Send("1" + ScopeFrameText([](int i) { return static_cast<int16_t>(i < 256 ? 16350 : -8175); }));
  PollUntilDrawn(*scope);
  EXPECT_TRUE(scope->MakePlotMenu()->actions()[1]->isEnabled());
  // The readout's parts are separated by two spaces, and only the first three are compared. At 0.4
  // V for 16350 counts, -8175 is -0.2 V and the span is 0.6 V.
  EXPECT_EQ(scope->Readout().section(QStringLiteral("  "), 0, 2).toStdString(),
            "min -0.200 V  max 0.400 V  p-p 0.600 V");
  EXPECT_TRUE(scope->windowTitle().startsWith(QStringLiteral("Oscilloscope \u2014 min -0.200 V")))
      << scope->windowTitle().toStdString();

  // Changes only the scale. The frame is kept as counts, so the readout and the file below must
  // give the new volts without another frame.
  Click(scope.get(), kScopeVertDown);  // 0.2 V a division: the same counts are half the volts
  EXPECT_TRUE(scope->Readout().startsWith(QStringLiteral("min -0.100 V  max 0.200 V")));
  ASSERT_TRUE(scope->SaveData(QStringLiteral("samples.csv")));
  QFile csv(QStringLiteral("samples.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = csv.readAll().split('\n');
  ASSERT_EQ(lines.size(), 515);  // comment, header, 512 samples, the empty rest after the last line end
  // The date varies, so only its form is checked: seconds, then Z or an offset from UTC.
  EXPECT_TRUE(QString::fromLatin1(lines[0]).contains(
      QRegularExpression(QStringLiteral("^# sweep 10 ms/div, vertical 0.2 V/div, input Recv 1, date "
                                        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"))))
      << lines[0].toStdString();
  EXPECT_EQ(lines[1], "time_s,raw,volts");
  EXPECT_EQ(lines[2], "0,16350,0.2000");
  EXPECT_EQ(lines[3], "0.00015625,16350,0.2000");  // 10 ms a division, 64 samples a division
  EXPECT_EQ(lines[513], "0.07984375,-8175,-0.1000");

  ASSERT_TRUE(scope->SavePicture(scope->Picture(), QStringLiteral("plot.png")));
  QImage picture(QStringLiteral("plot.png"));
  ASSERT_EQ(picture.size(), QSize(512, 301));
  // 16350 / 218 is exactly 75, so the row is 85 in the dialog and 75 in the picture.
  EXPECT_EQ(Hex(picture.pixel(0, 160 - 75 - 10)), Hex(kPlotGreen));   // sample 0 at row 85
  // -8175 / 218 is -37.5, cut to -37, which gives row 197 in the dialog and 187 in the picture.
  EXPECT_EQ(Hex(picture.pixel(300, 160 + 37 - 10)), Hex(kPlotGreen));  // sample 300 at row 197
  EXPECT_EQ(Hex(picture.pixel(10, 300)), Hex(kPlotBlack)) << "the row below the plot over black";

  scope->CopyPicture();
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(512, 301));

  // Covers the menu, the scale's button, both files and the clipboard: none of them may disturb
  // the board.
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "");
}

// Through the Instruments command: RunInstrument, the main window's timer, and the ways out.

TEST_F(ScopeDialogTest, RecurrentSweepRunsFromTheTimerUntilExitSendsR) {
  board.Send("Marlix> ");
  bool ran = false;
  // Dispatch returns only when the dialog has ended, so everything done with the open dialog
  // stands in this watch, set up beforehand.
  OnModal watch([&](QWidget* modal) {
    auto* scope = qobject_cast<TScopeDialog*>(modal);
    ASSERT_NE(scope, nullptr);
    ran = true;
    // The cast picks the dialog's poll base, the type under which the window knows its instrument.
    EXPECT_EQ(window->OpenInstrument(), static_cast<TInstrumentPoll*>(scope));
    EXPECT_EQ(board.Receive(3), "RP1");
    Click(scope, kScopeStart);
    EXPECT_EQ(board.Receive(21), kInitialLine);
    board.Send("1" + FlatFrame(0x1000));
    // Nothing in this test calls Poll: the main window's timer has to do it while the dialog is
    // modal.
    EXPECT_EQ(board.Receive(21), kInitialLine) << "sent by Poll once the frame was drawn";
    board.Send(FlatFrame(0x2000));
    EXPECT_EQ(board.Receive(21), kInitialLine);
    // The frame of 0x2000 falls in row 123, and the line just received shows that it has been
    // drawn.
    EXPECT_EQ(Shown(scope, 70, 123), Hex(kPlotGreen));
    Click(scope, kScopeExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  EXPECT_TRUE(ran);
  // Sent on the way out, after the last settings line has been taken above.
  EXPECT_EQ(board.Receive(1), "R");
  EXPECT_EQ(window->OpenInstrument(), nullptr);
  EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ScopeDialogTest, ThePlotMenusSaveAsksTheWindowsFileChooserAndWritesOnlyWhatWasChosen) {
  FileAnswers files;
  window->SetFileChooser(&files);
  const std::filesystem::path chosen = std::filesystem::current_path() / "chosen.png";
  // The answers are used up in this order: the first question is cancelled, the second gets the
  // path.
  files.Cancel();
  files.Choose(chosen);
  board.Send("Marlix> ");
  QWidget* shown = nullptr;
  OnModal watch([&](QWidget* modal) {
    auto* scope = qobject_cast<TScopeDialog*>(modal);
    ASSERT_NE(scope, nullptr);
    // Kept for the comparison with the owners asked for. The dialog is gone by then, so the
    // pointer is only compared and never followed.
    shown = scope;
    EXPECT_EQ(board.Receive(3), "RP1");
    scope->MakePlotMenu()->actions()[0]->trigger();  // "Save picture...", cancelled
    // Looked at between the two saves, because the second writes this very file.
    EXPECT_FALSE(std::filesystem::exists(chosen));
    scope->MakePlotMenu()->actions()[0]->trigger();  // and again, the file chosen
    Click(scope, kScopeExit);
  });
  ASSERT_TRUE(window->Dispatch(kCmScope));
  // The chooser is a local object, so the window has to give it up before the test ends.
  window->SetFileChooser(nullptr);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(files.asked.size(), 2u);
  for (const FileAnswers::Asked& asked : files.asked) {
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.owner, shown);
    EXPECT_EQ(asked.question.Title.toStdString(), "Save picture");
    EXPECT_EQ(asked.question.Start.toStdString(), "scope.png");
    EXPECT_EQ(asked.question.Filters, QStringList{QStringLiteral("PNG pictures (*.png)")});
  }
  // Loading it back shows that a whole picture was written: an unreadable file would have an empty
  // size.
  EXPECT_EQ(QImage(QString::fromStdString(chosen.string())).size(), QSize(512, 301));
  EXPECT_TRUE(desktop.messages.empty());
}

// In a dialog Qt lets Enter press a default button wherever the focus is. Here that could end the
// dialog or start a sweep unasked.
TEST_F(ScopeDialogTest, EnterPressesOnlyTheFocusedButton) {
  auto scope = OpenScope();
  scope->PersistInf->setFocus();
  Press(scope->PersistInf, Qt::Key_Return);
  EXPECT_TRUE(scope->isVisible()) << "Enter on a radio button ends nothing";
  EXPECT_EQ(board.SentAndNotTaken(window->Line()), "");
  // The object name is made of the control's id, and 102 is Start, as the line received below
  // shows.
  auto* start = scope->findChild<QPushButton*>(QStringLiteral("Control102"));
  start->setFocus();
  Press(start, Qt::Key_Return);
  EXPECT_EQ(board.Receive(21), kInitialLine);
}

}  // namespace
}  // namespace marlix::test
