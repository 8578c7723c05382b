#pragma once
// The common base of the instrument dialogs that draw a plot.

#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_chooser.h"
#include "frame_receiver.h"
#include "instrument_dialog.h"
#include "instrument_settings.h"
#include "plot_area.h"
#include "plot_canvas.h"
#include "plot_picture.h"
#include "plot_view.h"
#include "strip_label.h"
#include "sweep_control.h"

class QMenu;
class QPainter;
class QPushButton;
class QSocketNotifier;
class QToolButton;

namespace marlix {

/** What an instrument calls the files its plot menu saves; the texts are shown as given. */
struct TPlotFiles {
  QString PictureName;  // suggested name of the picture, "scope.png"
  QString DataAction;   // the menu text for the data, "Save samples..."
  QString DataTitle;    // the file dialog's and the error box's caption, "Save samples"
  QString DataName;     // suggested name of the data file, "scope.csv"
};

/** The colours drawn over the plot, none of them the trace's, the grid's or the trigger's. */
constexpr QRgb kCursorAColor = 0xFFFFFF00;  // yellow
constexpr QRgb kCursorBColor = 0xFFFF8C00;  // orange
constexpr QRgb kPeakMarkerColor = 0xFFFFFF00;
/** A cursor's dashes: kDashOn pixels of its colour, then kDashOff of the picture beneath. */
constexpr int kDashOn = 4;
constexpr int kDashOff = 2;

/** The strip of measurements below the template's controls, which the dialog grows by: two
    rows for the measurements and two for the pointer and the cursors, so that every value is
    shown whole at the template's width, beside the buttons of the sweep. */
constexpr int kStripLinePixels = 18;
constexpr int kStripPixels = 4 * kStripLinePixels + 4;



/** What the strip shows, UTF-8. */
struct TStripTexts {
  std::string Measurements;  // the first line
  std::string Pointer;       // the second: where the pointer is, and the cursors
  bool OverRange = false;    // "over range" in red beside the second line
  std::string OverRangeTip;  // the tooltip of the first line and of "over range" when over range
};

/**
 * An instrument dialog with a plot area. The plot is drawn into Canvas(), which stands for the
 * dialog's device context; the paint handler only shows it, so a covered and uncovered window
 * keeps its trace. A right-click on the plot offers the picture and the data of the last frame,
 * and the window title is the caption, followed by " — " and the readout when there is one;
 * none of that sends anything.
 *
 * The canvas is as large as the dialog's client area; a derived instrument draws its empty plot
 * area into it in its constructor, before RunHandshake.
 *
 * Below the template the dialog grows by kStripPixels for the strip of measurements: the first
 * two rows tell of the last frame, the next two of where the pointer is over the plot and of
 * the cursors, each line broken between its values where its width needs it. What an
 * instrument draws over the picture (cursors, a marker) is painted over the canvas, never into
 * it, so the picture that Picture() gives is the trace alone.
 *
 * The templates of the plot instruments share the controls of a sweep, which this binds: Exit
 * 101, Start 102, the single and recurrent sweep buttons 109 and 110, the vertical and sweep
 * steps 114 to 117 with their texts 118 and 119, and Help 120.
 *
 * Beside the strip: Run, Single and Stop (SweepControl; Start is Run as well) and the Options
 * menu: "Fast" (SweepPace), the trace style, "Remember settings" and the picture with its
 * scales. The dialog can be enlarged: the shown plot stretches over what it gains (PlotView),
 * the controls below the plot move down and those beside it to the right, and the strip gets
 * the width; at the template's size every pixel is the canvas's.
 *
 * What the instruments keep (TInstrumentSettings) is read when the dialog is made; with
 * "Remember settings" on, the instrument takes its settings from there before its handshake,
 * and writes them back when it ends. The trace style is kept whenever it is changed.
 */
class TPlotDialog : public TInstrumentDialog {
  Q_OBJECT

 public:
  /** The frames come after the start digit of the instrument's program; Help opens the help
      file at helpContextId. */
  TPlotDialog(QWidget* parent, TBoardLine& line, std::string_view resourceName, char programDigit,
              unsigned long helpContextId, TPlotFiles files);
  ~TPlotDialog() override;

  /** The frame receiver; a frame is drawn on the tick after it completed, and in recurrent sweep
      a drawn frame asks for the next one at once. Then the readout. */
  void Poll() final;

  /** The plot area as a picture (x 64 to 575, y 10 to 310, the row below the black area over
      black), as it is shown. */
  QImage Picture() const;
  /** Picture() with what the instrument draws over it (its cursors or marker). */
  QImage PictureWithOverlay() const;
  /** Writes a picture (Picture() or PictureWithOverlay()) as PNG, replacing the file only once
      all of it is written; false, the old file untouched and the reason in *error, when it
      cannot be written. */
  static bool SavePicture(const QImage& picture, const QString& path, QString* error = nullptr);
  /** Puts Picture() on the clipboard. */
  void CopyPicture() const;
  /** The plot's right-click menu: "Save picture...", the data's action (enabled once there is a
      frame to save), "Copy picture", then the instrument's own items (AddPlotActions). */
  std::unique_ptr<QMenu> MakePlotMenu();
  /** The readout of the last frame, empty before the first frame; while the line is lost,
      LostLineText instead. */
  QString Readout() const { return readout_; }

  /** Writes DataCsv() as SavePicture writes the picture; false, with the reason, when the file
      cannot be written or no frame has been drawn. */
  bool SaveData(const QString& path, QString* error = nullptr) const;

  /** Where the plot menu's saves ask for their files: the file dialog, unless chooser (not
      owned, kept alive while the dialog may ask) takes its place; nullptr puts the file dialog
      back. */
  void SetFileChooser(TFileChooser* chooser) { chooser_.Seat(chooser); }

  /** Where the pointer is over the plot; none while it is elsewhere. */
  const std::optional<PlotPoint>& Pointer() const { return pointer_; }

  const PlotCanvas& Canvas() const { return canvas_; }
  const FrameReceiver& Receiver() const { return receiver_; }

  // The control objects of the sweep, by their template ids.
  QRadioButton* SingleSweep = Control<QRadioButton>(109);
  QRadioButton* RecurSweep = Control<QRadioButton>(110);
  QLabel* VertText = Control<QLabel>(118);
  QLabel* SweepText = Control<QLabel>(119);

  // The strip below the template.
  TStripLabel* MeasureStrip;
  TStripLabel* PointerStrip;
  QLabel* OverRangeText;
  // The sweep's buttons and the options, beside the strip.
  QPushButton* RunButton;
  QPushButton* SingleButton;
  QPushButton* StopButton;
  QToolButton* OptionsButton;

  const SweepControl& Sweep() const { return sweep_; }
  /** Run, Single and Stop, as their buttons do. */
  void RunSweep();
  void SingleSweepOnce();
  void StopSweep();
  /** The Fast pace on or off ("Fast" in the options). */
  void SetFast(bool fast);
  TraceStyle Trace() const { return kept_.Trace; }
  /** Draws the traces from now on in the style, and keeps the choice. */
  void SetTraceStyle(TraceStyle style);
  bool RememberSettings() const { return kept_.RememberSettings; }
  /** Keeps the settings from now on, or forgets that they are to be kept; writes the choice. */
  void SetRememberSettings(bool remember);
  /** The options menu: "Fast", "Dots" and "Lines", "Remember settings", "Save picture with
      scales..." and "2x picture". */
  std::unique_ptr<QMenu> MakeOptionsMenu();
  /** The picture with its scales, settings, measurements and the date (TPictureSheet). */
  TPictureSheet Sheet() const;
  /** Writes Sheet() to the file, SVG for a name ending in ".svg", else PNG at the scale; as
      SavePicture writes. */
  bool SaveSheet(const QString& path, int scale, QString* error = nullptr) const;
  /** Where the plot is shown in the client area. */
  QRect ShownPlot() const;
  const PlotView& View() const { return view_; }
  /** What the instruments keep, as this dialog holds it now. */
  const TInstrumentSettings& Kept() const { return kept_; }

 protected:
  /** The buttons and check boxes that are checked when the window is set up. */
  virtual std::vector<QAbstractButton*> InitialSelection() const = 0;
  /** The settings' texts when the window is set up. */
  virtual void ShowSettings() = 0;
  /** Draws the frame in Receiver().FrameText() and keeps it as the last drawn frame. */
  virtual void DrawFrame() = 0;
  /** Whether a frame has been drawn whose data can be saved. */
  virtual bool HasData() const = 0;
  /** The data of the last drawn frame as CSV. */
  virtual std::string DataCsv() const = 0;
  /** The readout of the last drawn frame; empty when there is nothing to tell. */
  virtual std::string FrameReadout() const = 0;
  /** Whether the frame in Receiver().FrameText() meets the trigger, for Single. */
  virtual bool FrameMeetsTrigger() const { return true; }
  /** Sends the command line of the current settings, without what Start does besides. */
  virtual void RequestAgain() = 0;
  /** Puts the instrument's settings into what is kept. */
  virtual void KeepSettings(TInstrumentSettings& kept) const = 0;
  /** The caption, the axes and the settings' line of the picture with scales. */
  virtual TPictureSheet SheetOfSettings() const = 0;
  /** Writes what is kept now into the file; a failure is said in the status line. */
  void WriteKept();
  /** What is kept, to change before WriteKept. */
  TInstrumentSettings& KeptForChange() { return kept_; }

  /** What the strip shows of the last frame and of the pointer (Pointer()). */
  virtual TStripTexts StripTexts() const = 0;
  /** Draws over the picture of the plot, whose top left corner is at origin. */
  virtual void PaintOverlay(QPainter& painter, QPoint origin) const;
  /** For PaintOverlay: the colour at a client pixel of the plot, where the picture is black
      there, so that what is drawn over the picture never hides the trace or the grid. */
  void PaintOverBlack(QPainter& painter, QPoint origin, PlotPoint at, QRgb color) const;
  /** A cursor for PaintOverlay: a dashed vertical line across the plot at column x, painted
      over black only (PaintOverBlack). */
  void PaintCursorColumn(QPainter& painter, QPoint origin, int x, QRgb color) const;
  /** A left click on the plot, at a point in the canvas's pixels (the same as the client's at
      the template's size). */
  virtual void PlotClicked(PlotPoint at);
  /** Adds the instrument's own items below the plot menu's three. */
  virtual void AddPlotActions(QMenu& menu);
  /** The date and time now in ISO 8601 with its offset from UTC, for the exported files. */
  static std::string NowIso8601();
  /** What a save of the picture writes, as it was when asked for (frames go on being drawn
      while the file is chosen): the plot alone as PNG, or the picture with scales (Sheet) as
      PNG at Scale or as SVG, by the file's ending or else the filter chosen. */
  struct TSavedPicture {
    QImage Plain;
    std::optional<TPictureSheet> Sheet;
    int Scale = 1;
  };
  /** Asks the chooser for a file and writes the picture to it, saying so when it cannot. */
  void SavePictureAs(const TSavedPicture& picture);

  /** Forgets what the receiver holds and sends the command line of the settings, which asks the
      board for a frame. */
  void RequestFrame(std::span<const uint16_t> fields);
  /** Sets the readout and, when it changed, the window title; then the strip. */
  void ShowReadout();
  /** Sets the strip's texts from StripTexts(). */
  void ShowStrip();
  /** The pixels of the plot area, with the row below it where the lowest points fall. */
  QRect PlotPixels() const;

  /** The canvas, to draw into; the caller updates the pixels it drew. */
  PlotCanvas& CanvasForDrawing() { return canvas_; }

  /** The instrument's selections and texts; closes the window when the handshake failed. */
  void SetupWindow() final;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 public:
  /** Ends the dialog; with "Remember settings" on, the settings are written first. */
  void done(int result) override;

 private:
  // The buttons of the sweep, reached through their clicks.
  /** Asks for a frame with the current settings (RequestFrame). */
  virtual void Start() = 0;
  virtual void VertUp() = 0;
  virtual void VertDown() = 0;
  virtual void SweepUp() = 0;
  virtual void SweepDown() = 0;

  void SaveDataAs();
  /** Asks the chooser for a file to save to under the filters; none when the user cancelled. */
  std::optional<TChosenFile> AskSavePath(const QString& title, const QString& name, const QStringList& filters);
  /** A frame has completed: drawn, dropped, and the next asked for, as the sweep decides. */
  void CompleteFrame();
  /** The Fast pace's read, when the line has bytes. */
  void LineReadable();
  /** Watches the line's descriptor while Fast is on and a port is open. */
  void FollowLineForFast();
  /** The buttons of the sweep checked as its mode is. */
  void ShowSweepMode();
  /** Puts the strip, its buttons and "over range" below the controls, across the width. */
  void LayOutStrip();
  /** The client pixel over the plot as a canvas pixel; none elsewhere. */
  std::optional<PlotPoint> CanvasPointAt(QPoint client) const;
  /** The canvas as an image that shares its pixels; made afresh for each use, so that nothing
      keeps an older picture of the canvas under the same image. */
  QImage CanvasImage() const;

  TPlotFiles files_;
  FrameReceiver receiver_;
  PlotCanvas canvas_;
  QString readout_;
  std::optional<PlotPoint> pointer_;
  TFileChooserSeat chooser_;
  SweepControl sweep_;
  TInstrumentSettings kept_;
  std::string keptPath_;
  PlotView view_;
  QSize templateSize_;                       // the client area without the strip
  std::vector<std::pair<QWidget*, QRect>> placed_;  // the template's controls where it put them
  std::unique_ptr<QSocketNotifier> lineReady_;
  int watchedFd_ = -1;
  bool sheetTwice_ = false;
};

}  // namespace marlix
