#pragma once
// The console's view: the lines of the console model painted in a fixed-pitch font, with the
// selection, the caret, the scroll bars and the matches of a search.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "console_model.h"
#include "line_store.h"

class QToolButton;

namespace marlix {

/**
 * A view of the console model that paints its lines itself: each row from the model's store of
 * lines, decoded once and kept with its glyphs while it is in sight, in cells of one width.
 * Only the rows that changed are painted; what the line brings is shown at most once a frame
 * (HoldView, ShowAtDisplayRate), and a view that follows the end scrolls its picture and paints
 * the rows that came into sight.
 *
 * The view follows the end while it is scrolled to the end; scrolled up, it keeps showing the
 * same lines (trimming included) and a "New text below" button over its corner tells that more
 * has arrived. After a new screen (ESC [ 2J) the view at the end shows that screen's first
 * line at its top, as a terminal does.
 *
 * The selection is the model's (byte positions); the view shows it, and the mouse and the caret
 * keys set it, by cells: drag, double-click a word, triple-click a line, Shift+click extends;
 * Shift with the arrows, Home, End, Ctrl+Home and Ctrl+End. The view itself never changes the
 * text.
 *
 * Long lines wrap at the view's width (SetWrap), each taking as many rows as it needs, while the
 * scroll bar counts lines; unwrapped they scroll sideways. The hex view (SetHex) shows the
 * model's hex rows instead of its lines: the time, the offset, the way, 16 bytes in hex and as
 * characters, sent bytes in another colour than received ones; there the mouse and Shift with
 * the arrows select whole rows, and SelectedText is their text.
 */
class TConsoleView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  /** The shortest time between two updates of the view by what the line brings while the user
      works at the console (within kAtHandMs of a key, a click or the wheel): 20 a second, so
      that an answer to what was typed shows as soon as the eye looks for it. */
  static constexpr int kFrameMs = 50;
  /** The same while the line streams with no hand on the console: 10 a second. Each update
      costs about the same however many lines it brings, so text that only scrolls by costs
      half as much, and reads as well. */
  static constexpr int kStreamFrameMs = 100;
  /** How long after the user's last input the view keeps the shorter frame. */
  static constexpr int kAtHandMs = 2000;
  /** The frame in force now: kFrameMs within kAtHandMs of the user's last input, else
      kStreamFrameMs. */
  int FrameMs() const;
  /** While the line brings text, the scroll bars are repainted at most this often. */
  static constexpr int kBarPaintMs = 250;

  explicit TConsoleView(QWidget* parent);
  ~TConsoleView() override;

  TConsoleModel& Model() { return model_; }
  const TConsoleModel& Model() const { return model_; }

  /** The shown text: every line, with "\n" between lines. */
  QString DisplayedText() const;
  /** What the selected bytes show as on their own (the text Copy takes). */
  QString SelectedText() const;
  /** The number of lines, and the text of one counted from the first line kept. */
  int LineCount() const;
  QString LineText(int index) const;
  /** The text of the line shown at a point of the viewport. */
  QString LineTextAt(QPoint at) const;
  /** Cells in all lines, with one for each line break between them. */
  size_t ShownLength() const { return model_.Lines().ShownLength(); }
  /** A shown position counts cells from the start of the first line, a line break as one. */
  int ShownAnchor() const;
  int ShownCaret() const;
  /** Puts the caret (with nothing selected) at a shown position, as a click there would. */
  void SetShownCaret(int shown);
  /** The point of the viewport at the left edge of the cell of a shown position, in its row. */
  QPoint PointOfShown(int shown) const;
  /** The point of the viewport in the middle of a hex row's height, at its left edge. */
  QPoint PointOfHexRow(uint64_t row) const;

  /** Marks every match of what in the lines shown (nothing for an empty what). */
  void SetHighlight(std::u32string what, TShownSearch how);
  /** Each line starts with the local time its first byte came, as HH:MM:SS.mmm. */
  void SetTimeStamps(bool on);
  bool TimeStamps() const { return gutter_ > 0; }
  /** The text a step of a point larger (steps > 0) or smaller; 0 back to the font's own size. */
  void Zoom(int steps);
  int ZoomSteps() const { return zoom_; }
  /** The time stamp of a line as shown, "HH:MM:SS.mmm". */
  static std::string TimeStampText(uint32_t msOfDay);

  /** The height of a row, in pixels. */
  int RowHeight() const { return rowHeight_; }

  /** Long lines are wrapped at the view's width (on) or scrolled sideways (off). */
  bool WrapsLines() const { return wrap_; }
  void SetWrap(bool on);
  /** The hex rows of the line's bytes both ways (on) or the text (off); either keeps all. */
  bool ShowsHex() const { return hex_; }
  void SetHex(bool on);
  /** The size of the text in points, and the size the font has without zoom. */
  int FontPoints() const;
  int NormalFontPoints() const;
  /** Zooms to the size in points (within the zoom's bounds). */
  void SetFontPoints(int points);
  /** Whether anything is selected of what shows (hex rows in the hex view). */
  bool HasShownSelection() const;
  /** The hex rows selected, first and last (equal for one); none outside the hex view. */
  uint64_t HexSelFirst() const { return std::min(hexAnchor_, hexCaret_); }
  uint64_t HexSelLast() const { return std::max(hexAnchor_, hexCaret_); }
  /** Selects hex rows from anchor to caret (taken into the rows held) and shows the caret row. */
  void SelectHexRows(uint64_t anchor, uint64_t caret);
  /** Looks for what in the hex rows' text from the row after (down) or before the selected
      one (or from that row itself, fromSelected), going round at the ends; selects the row. */
  TConsoleModel::TFound FindHex(std::u32string_view what, TShownSearch how, bool down, bool fromSelected = false);
  /** Where a middle click takes the text of the X primary selection from; by default the
      clipboard's selection, where the platform has one. */
  using PrimarySource = std::function<QString()>;
  void SetPrimarySource(PrimarySource source) { primarySource_ = std::move(source); }

  /**
   * A reception is about to be applied to the model: the view need not show it at once. The
   * view shows what the line brought at a display's rate, not a read's (ShowAtDisplayRate), and
   * anything the user does to the view first brings it up to date.
   */
  void HoldView();
  /**
   * The reception has been applied: the view shows it now when a frame's time (kFrameMs) has
   * passed since it last caught up, as after a quiet line, and otherwise once that time is over.
   */
  void ShowAtDisplayRate();

  /** Milliseconds on a monotonic clock: what the view paces its frames and its scroll bars by. */
  using FrameClock = std::function<qint64()>;
  /** Paces the frames by the given clock instead of the steady one, so that a test decides
      when a frame's time is over; the view counts as having caught up a frame ago. */
  void SetFrameClock(FrameClock clock);

  /** True while the view has still to show changes of the model (until the next frame). */
  bool ViewLags() const { return stale_; }
  /** How many times the view has been brought up to date with what the line brought. */
  int ViewUpdates() const { return viewUpdates_; }

  /** True while the view shows the last line, so that new text scrolls it along. */
  bool FollowsEnd() const;
  /** The button that tells of text below the view; shown only while the view is held up. */
  QToolButton* MoreBelow() const { return moreBelow_; }

 signals:
  /** A middle click: the text of the X primary selection, to be sent as a paste. */
  void PrimaryPasteRequested(const QString& text);
  /** The view has taken changes of the model's text (at most once a frame while held). */
  void TextShown();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  /** Takes the view, if it lags, to the model's text and selection. */
  void CatchUp();
  /** The user acted on the view: the shorter frame holds for kAtHandMs from now. */
  void NoteInput();
  /** Sets the selection by cells (the model's by the bytes that show there). */
  void SelectCells(TCellPos anchor, TCellPos caret);
  /** The cell at a point of the viewport (a column boundary, to the nearest). */
  TCellPos CellAt(QPoint at) const;

 private:
  using TSelectionCause = TConsoleModel::TSelectionCause;
  /** A line as painted: its cells, and its runs of one style with their glyphs. */
  struct TRow {
    TScreenLine Line;
    struct TRun {
      uint32_t Column = 0;
      uint32_t Count = 0;
      TCellStyle Style;
      QGlyphRun Glyphs;
      std::vector<uint32_t> Missing;  // columns whose character the font has no glyph for
    };
    std::vector<TRun> Runs;
  };

  void ApplyChange(const TConsoleChange& change);
  /** Whether changes wait for the next frame (then the view lags). */
  bool Held();
  void ShowSelection(TSelectionCause cause);
  void ShowSelectionNow(TSelectionCause cause);
  /** Takes the selection's cells from the model's positions, unless the view set them. */
  void MapSelection();
  /** Brings scroll bars, position and the changed rows up to date with the model. */
  void Refresh();
  void UpdateScrollRanges();
  void ScrollToEnd();
  void EnsureVisible(TCellPos cell);
  void UpdateLines(uint64_t from, uint64_t to);
  void PlaceMoreBelow();
  void UpdateMoreBelow();
  void TakeFont();
  const TRow& RowOf(uint64_t line);
  void PaintRow(QPainter& painter, uint64_t line, int y, uint32_t segment);
  QColor Color(uint32_t color, bool foreground) const;
  // Wrapping: the text columns of a row, the rows a line takes, and the rows of lines [from, to)
  // (counted up to most + 1 at the most).
  uint32_t WrapColumns() const;
  uint32_t RowsOfLine(uint64_t line) const;
  uint32_t SegmentOf(TCellPos cell) const;
  int64_t RowsBetween(uint64_t from, uint64_t to, int64_t most) const;
  /** The first line at the top of a view scrolled to the end. */
  uint64_t EndTopLine() const;
  QPoint PointOfCell(TCellPos cell) const;
  void ScrollRowsBy(int64_t rows, int64_t columns);
  // The hex view.
  void PaintHexRow(QPainter& painter, uint64_t row, int y);
  void RefreshHex();
  void UpdateHexRows(uint64_t from, uint64_t to);
  uint64_t HexRowAt(QPoint at) const;
  void HexChanged();
  QString HexRowsText(uint64_t from, uint64_t to) const;
  int PageRows() const;
  int PageColumns() const;
  uint64_t TotalRows() const;
  void SetPrimary();

  TConsoleModel model_;
  // What is on the screen: the first line and column shown.
  uint64_t topLine_ = 0;
  uint32_t leftColumn_ = 0;
  bool adjusting_ = false;  // the scroll bars are being set from here, not by the user
  // The selection as cells; mapped from the model's positions (absolute, trims included)
  // mappedAnchor_ and mappedCaret_, unless the view set them itself.
  TCellPos anchorCell_;
  TCellPos caretCell_;
  uint64_t mappedAnchor_ = UINT64_MAX;
  uint64_t mappedCaret_ = UINT64_MAX;
  bool selecting_ = false;  // the view is setting the model's selection
  // Changes the view has still to show: lines from dirtyFrom_ on, and whether text came at the
  // end.
  uint64_t dirtyFrom_ = UINT64_MAX;
  uint64_t shownLast_ = 0;  // the last line as of the last refresh
  bool appended_ = false;
  bool held_ = false;
  bool stale_ = false;
  bool reveal_ = false;  // an edit moved the selection while held: show the caret on catching up
  int viewUpdates_ = 0;
  QTimer refresh_;
  QElapsedTimer steady_;
  FrameClock frameClock_;
  qint64 caughtUpAt_ = 0;  // on frameClock_
  qint64 inputAt_ = 0;     // the user's last input, on frameClock_
  bool input_ = false;     // there has been any
  QTimer barPaint_;  // lets the scroll bars paint again
  qint64 barPaintedAt_ = 0;  // on frameClock_
  void HoldBarPaints();
  void ReleaseBarPaints();
  QToolButton* moreBelow_ = nullptr;  // a child of the viewport
  // The font and its cells.
  std::array<QFont, 4> fonts_;  // plain, bold, italic, bold italic
  std::array<QRawFont, 4> rawFonts_;
  int cellWidth_ = 8;
  int rowHeight_ = 16;
  int ascent_ = 12;
  static constexpr int kMargin = 4;
  // Rows kept with their glyphs, by line; dropped when their line changes or they are far out of
  // sight.
  std::unordered_map<uint64_t, TRow> rows_;
  // Mouse selection: by characters, words or lines, from where it started.
  enum class TUnit { Char, Word, Line };
  TUnit unit_ = TUnit::Char;
  TCellPos pressAnchor_;
  TCellPos pressEnd_;
  // The last double-click, by the event's own time: a press soon after it at the same place is
  // a triple-click.
  bool doubleClicked_ = false;
  quint64 doubleClickTime_ = 0;
  QPoint doubleClickAt_;
  bool dragging_ = false;
  std::u32string highlight_;
  TShownSearch highlightHow_;
  uint32_t gutter_ = 0;  // columns in front of the text: the time stamps
  static constexpr uint32_t kStampColumns = 13;
  int zoom_ = 0;
  bool wrap_ = true;
  bool hex_ = false;
  uint64_t hexTop_ = 0;       // the first hex row shown
  uint64_t hexShownEnd_ = 0;  // the end of the hex rows as of the last refresh
  uint64_t hexAnchor_ = 0;
  uint64_t hexCaret_ = 0;
  bool hexSelected_ = false;
  bool textFollowed_ = true;  // the text view followed the end when the hex view came
  PrimarySource primarySource_;
};

}  // namespace marlix
