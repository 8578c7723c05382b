/*
 * Draws a console's text, or its hex rows, from model_ and turns mouse and keys into selections on
 * that model. Model callbacks record what changed and either refresh at once or, while held_ is
 * set, mark the view stale so that many receptions share one frame. Refresh fits the scroll bars
 * to the model, moves the picture and invalidates changed rows, which paintEvent draws through the
 * rows_ cache. User input passes through CatchUp first, so it acts on cells that match the model.
 * Lines and rows are numbered absolutely and survive trimming at the front; the scroll bars count
 * from the first one kept. adjusting_ keeps scrollContentsBy out while the view sets the bars
 * itself.
 */
#include "console_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace marlix {
namespace {

// What the user does to the view itself: it must act on the text as it is now.
bool IsUserInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::Wheel:
      return true;
    // A move counts as input while a button is held, as in a drag; plain hovering would otherwise
    // end the hold with every pixel the pointer travels.
    case QEvent::MouseMove:
      return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default:
      return false;
  }
}

/**
 * The console's scroll bars, flat: solid fills only. The console's bars change with every line
 * that arrives, and the desktop style's gradients and long lines, painted in parallel pieces
 * on a pool of threads, cost more than the text they scroll.
 */
class TConsoleScrollStyle : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    // The cast gives null for an option that is not a slider's, and the base style then draws the
    // control.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const QPalette& pal = bar->palette;
    painter->fillRect(bar->rect, pal.color(QPalette::Window));
    const bool vertical = bar->orientation == Qt::Vertical;
    // A hairline on the side of the text.
    painter->fillRect(vertical ? QRect(bar->rect.left(), bar->rect.top(), 1, bar->rect.height())
                               : QRect(bar->rect.left(), bar->rect.top(), bar->rect.width(), 1),
                      pal.color(QPalette::Midlight));
    // A bar that is disabled or has nowhere to scroll shows its track and hairline, with neither
    // handle nor arrows.
    if (!(bar->state & State_Enabled) || bar->minimum == bar->maximum) return;
    const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget).adjusted(3, 3, -3, -3);
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) != 0;
    // State_Sunken speaks for the whole bar, so the handle counts as pressed when it is the active
    // part as well.
    const bool pressed = active && (bar->state & State_Sunken);
    QColor color = pal.color(QPalette::Mid);
    if (pressed) color = pal.color(QPalette::Dark);
    else if (active && (bar->state & State_MouseOver)) color = color.darker(115);
    // Insetting by 3 pixels on each side leaves nothing of a handle 6 pixels long or less, and the
    // rectangle is then invalid.
    if (handle.isValid()) painter->fillRect(handle, color);
    for (const SubControl arrow : {SC_ScrollBarSubLine, SC_ScrollBarAddLine}) {
      const QRect area = subControlRect(CC_ScrollBar, bar, arrow, widget);
      if (!area.isValid()) continue;
      // The copy keeps the bar's palette and state but takes the arrow's own rectangle, which the
      // primitive is drawn into.
      QStyleOption indicator(*bar);
      indicator.rect = area.adjusted(2, 2, -2, -2);
      const bool back = arrow == SC_ScrollBarSubLine;
      const PrimitiveElement element = vertical ? (back ? PE_IndicatorArrowUp : PE_IndicatorArrowDown)
                                                : (back ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight);
      QProxyStyle::drawPrimitive(element, &indicator, painter, widget);
    }
  }
};

// The 16 named colours, readable on a light and on a dark background.
constexpr QRgb kNamedColors[16] = {0x2e3436, 0xcc0000, 0x4e9a06, 0xc4a000, 0x3465a4, 0x75507b, 0x06989a, 0xd3d7cf,
                                   0x555753, 0xef2929, 0x8ae234, 0xfce94f, 0x729fcf, 0xad7fa8, 0x34e2e2, 0xeeeeec};

// Maps a 256-colour index to a colour: 16 named ones, a 6x6x6 cube, then 24 greys. For n = 110, k
// is 94, giving levels 2, 3 and 4, which is (135, 175, 215); n = 255 gives the grey 8 + 230 = 238.
// n must not exceed 255, which Color ensures by masking.
QRgb Indexed256(uint32_t n) {
  if (n < 16) return kNamedColors[n];
  if (n < 232) {
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    const uint32_t k = n - 16;
    return qRgb(kLevels[k / 36], kLevels[k / 6 % 6], kLevels[k % 6]);
  }
  const int grey = 8 + 10 * static_cast<int>(n - 232);
  return qRgb(grey, grey, grey);
}

// Decides how far a double click reaches. Beyond ASCII, everything from 0xC0 up counts as part of
// a word except the multiplication and division signs, so accented letters do not split one.
bool IsWordChar(char32_t c) {
  if (c < 0x80) return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

// Bit 0 is bold and bit 1 italic, the same order in which TakeFont fills fonts_ and rawFonts_;
// both places have to change together.
int FontIndex(const TCellStyle& style) {
  return ((style.Flags & TCellStyle::kBold) ? 1 : 0) + ((style.Flags & TCellStyle::kItalic) ? 2 : 0);
}

}  // namespace

// The order of the steps matters: TakeFont sets the cell size that the geometry divides by, and
// the scroll bar signals are connected after moreBelow_ exists, since UpdateMoreBelow uses it
// without a check.
TConsoleView::TConsoleView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Bars that are always present keep the viewport's size, and with it the page and the wrap
  // width, from changing as text arrives.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* scrollStyle = new TConsoleScrollStyle;
  // QWidget::setStyle takes no ownership, so the view is made the parent that deletes the style
  // both bars share.
  scrollStyle->setParent(this);
  verticalScrollBar()->setStyle(scrollStyle);
  horizontalScrollBar()->setStyle(scrollStyle);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);
  // Every pixel of a paint is painted here, so what scrolls can be moved instead of repainted.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);

  // The selection shows as strongly when the focus is elsewhere (the Find dialog, a menu).
  QPalette pal = palette();
  for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
    pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
  setPalette(pal);

  TakeFont();
  steady_.start();
  frameClock_ = [this] { return steady_.elapsed(); };
  caughtUpAt_ = frameClock_();
  refresh_.setSingleShot(true);
  refresh_.setTimerType(Qt::PreciseTimer);
  connect(&refresh_, &QTimer::timeout, this, [this] {
    // The frame is over by the clock the view paces itself by, not merely by the timer.
    const qint64 since = frameClock_() - caughtUpAt_;
    const int frame = FrameMs();
    if (since >= frame) {
      CatchUp();
    } else {
      // A timer that fires early is started again for the rest: with a frame of 40 ms and 37 ms
      // gone, it waits 3 ms more.
      refresh_.start(static_cast<int>(frame - since));
    }
  });
  barPaint_.setSingleShot(true);
  connect(&barPaint_, &QTimer::timeout, this, &TConsoleView::ReleaseBarPaints);
  barPaintedAt_ = frameClock_();

  moreBelow_ = new QToolButton(viewport());
  moreBelow_->setObjectName(QStringLiteral("MoreBelow"));
  moreBelow_->setText(tr("New text below"));
  moreBelow_->setToolTip(tr("Scroll to the end (End)"));
  moreBelow_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  moreBelow_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A click on the button leaves the keyboard focus in the console, so typing goes on there.
  moreBelow_->setFocusPolicy(Qt::NoFocus);
  moreBelow_->setCursor(Qt::ArrowCursor);
  moreBelow_->hide();
  connect(moreBelow_, &QToolButton::clicked, this, [this] {
    // The button gets its own clicks, past the view's event handlers, so the catching up is done
    // here. It comes first because the scroll range must cover the held text before the view goes
    // to its end.
    CatchUp();
    ScrollToEnd();
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TConsoleView::UpdateMoreBelow);
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TConsoleView::UpdateMoreBelow);

  model_.OnChange([this](const TConsoleChange& change) { ApplyChange(change); });
  model_.OnSelection([this](TSelectionCause cause) { ShowSelection(cause); });
  model_.OnHexChange([this] { HexChanged(); });
  // Where the platform has no primary selection this yields an empty string, and a middle click
  // then pastes nothing.
  primarySource_ = [] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
  };
  UpdateScrollRanges();
}

// The callbacks capture this view, so they are taken back before its members go.
TConsoleView::~TConsoleView() {
  model_.OnChange(nullptr);
  model_.OnSelection(nullptr);
  model_.OnHexChange(nullptr);
}

// The font and the rows.

void TConsoleView::TakeFont() {
  // One fixed-pitch font, where shaping (kerning, ligatures) has nothing to do: every character
  // stands in its own cell.
  QFont base = font();
  // zoom_ is a number of points added to the widget's own font. A font sized in pixels reports no
  // point size and counts as 10 points; the result stays at 4 or more, so 9 points at zoom -6
  // gives 4 rather than 3.
  if (zoom_ != 0) {
    const qreal points = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    base.setPointSizeF(std::max<qreal>(4, points + zoom_));
  }
  base.setStyleStrategy(static_cast<QFont::StyleStrategy>(base.styleStrategy() | QFont::PreferNoShaping));
  base.setKerning(false);
  // The index carries the style as FontIndex computes it: bit 0 bold, bit 1 italic.
  for (int i = 0; i < 4; ++i) {
    QFont f = base;
    f.setBold((i & 1) != 0);
    f.setItalic((i & 2) != 0);
    fonts_[static_cast<size_t>(i)] = f;
    rawFonts_[static_cast<size_t>(i)] = QRawFont::fromFont(f);
  }
  const QFontMetrics metrics(base);
  // The regular face sets the grid for all four fonts. A bold or italic glyph is placed by cell,
  // not by its own advance, so the columns line up whatever the style.
  cellWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
  rowHeight_ = std::max(1, metrics.lineSpacing());
  ascent_ = metrics.ascent();
  // Cached rows hold glyph indexes and positions of the old font, which mean nothing in the new
  // one.
  rows_.clear();
  UpdateScrollRanges();
  viewport()->update();
}

// Returns the line's cached row, building it on a miss. The reference points into rows_, and a
// later call may evict the entry, so it is not to be kept beyond the painting of one row.
const TConsoleView::TRow& TConsoleView::RowOf(uint64_t line) {
  if (const auto it = rows_.find(line); it != rows_.end()) return it->second;
  // Rows far out of sight go: the view keeps about two screens of them.
  const auto keep = static_cast<uint64_t>(PageRows()) * 2 + 16;
  // Waiting for twice the limit lets one sweep drop many rows. With 40 rows a page, keep is 96:
  // the sweep starts above 192 cached rows and leaves those within 96 lines of the top line.
  if (rows_.size() > 2 * keep) {
    const uint64_t low = topLine_ > keep ? topLine_ - keep : 0;
    std::erase_if(rows_, [&](const auto& entry) { return entry.first < low || entry.first > topLine_ + keep; });
  }
  TRow row;
  row.Line = model_.Lines().Line(line);
  const std::u32string& chars = row.Line.Chars;
  const std::vector<TCellStyle>& styles = row.Line.Styles;
  // Cells next to each other with equal styles become one run, drawn with one font and colour.
  // Styles is read in step with Chars, one style per cell.
  for (size_t col = 0; col < chars.size();) {
    size_t end = col + 1;
    while (end < chars.size() && styles[end] == styles[col]) ++end;
    TRow::TRun run;
    run.Column = static_cast<uint32_t>(col);
    run.Count = static_cast<uint32_t>(end - col);
    run.Style = styles[col];
    const QRawFont& raw = rawFonts_[static_cast<size_t>(FontIndex(run.Style))];
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (size_t k = col; k < end; ++k) {
      const char32_t c = chars[k];
      // A space needs no glyph; backgrounds and underlines are filled over the run's whole cell
      // range, spaces included.
      if (c == U' ') continue;
      quint32 glyph = 0;
      // One UTF-16 unit is looked up at a time, so a character above 0xFFFF goes straight to
      // Missing, as does one the font has no glyph for (index 0).
      if (c < 0x10000 && raw.isValid()) {
        const QChar qc(static_cast<char16_t>(c));
        int count = 1;
        raw.glyphIndexesForChars(&qc, 1, &glyph, &count);
        if (count != 1) glyph = 0;
      }
      if (glyph == 0) {
        // Missing holds columns of the whole line, while the glyph positions below count from the
        // run's first cell; drawRun adds its offsets accordingly.
        run.Missing.push_back(static_cast<uint32_t>(k));
        continue;
      }
      glyphs.push_back(glyph);
      positions.push_back(QPointF(static_cast<qreal>(k - col) * cellWidth_, 0));
    }
    if (!glyphs.isEmpty()) {
      run.Glyphs.setRawFont(raw);
      run.Glyphs.setGlyphIndexes(glyphs);
      run.Glyphs.setPositions(positions);
    }
    row.Runs.push_back(std::move(run));
    col = end;
  }
  return rows_.emplace(line, std::move(row)).first->second;
}

// The top byte tells the kind: an index into the 256 colours, a direct RGB value, or else the
// palette's default. foreground matters for that default alone.
QColor TConsoleView::Color(uint32_t color, bool foreground) const {
  const uint32_t kind = color & 0xFF000000;
  if (kind == TCellStyle::kIndexed) return QColor(Indexed256(color & 0xFF));
  if (kind == TCellStyle::kRgb) return QColor(static_cast<QRgb>(color & 0xFFFFFF));
  return palette().color(foreground ? QPalette::Text : QPalette::Base);
}

// Paints one row in layers, each over the last: cell backgrounds, search matches, text, the time
// stamp, the selection with its text drawn again, and the caret. The line must be in the store,
// and the base colour already filled in behind it.
void TConsoleView::PaintRow(QPainter& painter, uint64_t line, int y, uint32_t segment) {
  const TRow& row = RowOf(line);
  // A wrapped line's later rows show its cells from the segment's first column on, in the same
  // place as its first row's.
  const int left = wrap_ ? static_cast<int>(segment * WrapColumns()) : static_cast<int>(leftColumn_);
  // x0 is where the line's column 0 would stand, which may be far left of the view. With a wrap
  // width of 80, segment 1 puts it 80 cells to the left, so column 80 lands on the first text
  // cell.
  const int x0 = kMargin + (static_cast<int>(gutter_) - left) * cellWidth_;
  const bool clipped = wrap_ && RowsOfLine(line) > 1;
  if (clipped) {
    painter.save();
    const int textLeft = kMargin + static_cast<int>(gutter_) * cellWidth_;
    // The whole line is drawn for each of its rows, and the clip keeps this segment's part. A
    // match or run that crosses a wrap thus appears in both rows without being split.
    painter.setClipRect(QRect(textLeft, y, static_cast<int>(WrapColumns()) * cellWidth_, rowHeight_));
  }
  const QColor base = palette().color(QPalette::Base);
  const auto cellsRect = [&](uint32_t col, uint32_t count) {
    return QRect(x0 + static_cast<int>(col) * cellWidth_, y, static_cast<int>(count) * cellWidth_, rowHeight_);
  };
  struct TInk {
    QColor Fg, Bg;
  };
  const auto inkOf = [&](const TCellStyle& style) {
    TInk ink{Color(style.Fg, true), Color(style.Bg, false)};
    // The swap comes before the dimming, so dim reversed text fades towards the background it
    // really stands on.
    if (style.Flags & TCellStyle::kReverse) std::swap(ink.Fg, ink.Bg);
    if (style.Flags & (TCellStyle::kDim | TCellStyle::kControl)) {
      // Half way to the background.
      ink.Fg = QColor((ink.Fg.red() + ink.Bg.red()) / 2, (ink.Fg.green() + ink.Bg.green()) / 2,
                      (ink.Fg.blue() + ink.Bg.blue()) / 2);
    }
    return ink;
  };
  const auto drawRun = [&](const TRow::TRun& run, const QColor& fg) {
    painter.setPen(fg);
    const QPointF origin(x0 + static_cast<qreal>(run.Column) * cellWidth_, y + ascent_);
    if (!run.Glyphs.glyphIndexes().isEmpty()) painter.drawGlyphRun(origin, run.Glyphs);
    if (!run.Missing.empty()) {
      // drawText goes through QFont, whose font merging can find another font for a character that
      // the raw font lacks. Each one is drawn on its own to keep it in its cell.
      painter.setFont(fonts_[static_cast<size_t>(FontIndex(run.Style))]);
      for (const uint32_t col : run.Missing) {
        const char32_t c = row.Line.Chars[col];
        painter.drawText(QPointF(x0 + static_cast<qreal>(col) * cellWidth_, y + ascent_),
                         QString::fromUcs4(&c, 1));
      }
    }
    if (run.Style.Flags & TCellStyle::kUnderline) {
      const QRect r = cellsRect(run.Column, run.Count);
      painter.fillRect(QRect(r.left(), y + ascent_ + 1, r.width(), 1), fg);
    }
  };
  // Backgrounds are filled for all runs before any text is drawn, so a glyph that leans over its
  // cell, as italics do, is not cut off by the next run's background.
  for (const TRow::TRun& run : row.Runs) {
    const TInk ink = inkOf(run.Style);
    if (ink.Bg != base) painter.fillRect(cellsRect(run.Column, run.Count), ink.Bg);
  }
  if (!highlight_.empty()) {
    // A match covers as many cells as the searched text has characters.
    const auto length = static_cast<uint32_t>(highlight_.size());
    for (const uint32_t col : TLineStore::MatchesIn(row.Line.Chars, highlight_, highlightHow_))
      painter.fillRect(cellsRect(col, length), QColor(0xff, 0xe0, 0x70));
  }
  for (const TRow::TRun& run : row.Runs) drawRun(run, inkOf(run.Style).Fg);
  // The stamp stands beside a line's first row. An empty last line gets none, as nothing has been
  // put on it yet.
  if (gutter_ > 0 && segment == 0 && (row.Line.Chars.size() > 0 || line != model_.Lines().LastLine())) {
    // The gutter lies left of the segment's clip, so clipping is off for the stamp and back on for
    // the selection.
    if (clipped) painter.setClipping(false);
    const QColor stamp = palette().color(QPalette::PlaceholderText);
    painter.setPen(stamp);
    painter.setFont(fonts_[0]);
    painter.drawText(QPointF(kMargin - static_cast<qreal>(leftColumn_) * cellWidth_, y + ascent_),
                     QString::fromStdString(TimeStampText(model_.Lines().TimeMs(line))));
    if (clipped) painter.setClipping(true);
  }
  // The selection: its cells (and the line break behind a line it runs on from) filled, and
  // the text in them drawn again in the selection's colours.
  const TCellPos from = std::min(anchorCell_, caretCell_);
  const TCellPos to = std::max(anchorCell_, caretCell_);
  // The selection runs from its first cell up to, but not including, its last; an empty one paints
  // nothing.
  if (from != to && from.Line <= line && line <= to.Line) {
    const uint32_t cells = static_cast<uint32_t>(row.Line.Chars.size());
    const uint32_t start = line == from.Line ? from.Column : 0;
    // A line the selection runs on from gets one more cell for its break: with 5 cells selected
    // from column 2, columns 2 to 5 are filled. max covers a selection that starts behind the
    // text, where the break's cell is still shown.
    const uint32_t end = line == to.Line ? to.Column : std::max(cells, start) + 1;
    if (end > start) {
      const QRect area = cellsRect(start, end - start);
      painter.save();
      // In a wrapped line the selection's area may reach into other segments, so it is cut to this
      // row's clip instead of replacing it.
      painter.setClipRect(area, clipped ? Qt::IntersectClip : Qt::ReplaceClip);
      painter.fillRect(area, palette().color(QPalette::Highlight));
      const QColor fg = palette().color(QPalette::HighlightedText);
      for (const TRow::TRun& run : row.Runs) drawRun(run, fg);
      painter.restore();
    }
  }
  // The caret, behind a full row's last cell too.
  if (clipped) painter.restore();
  // A wrapped line is painted once per row, and the segment test lets just one of them draw the
  // caret. It is drawn after the segment's clip is gone, which would cut it off behind a full row.
  if (line == caretCell_.Line && hasFocus() && (!wrap_ || SegmentOf(caretCell_) == segment))
    painter.fillRect(QRect(x0 + static_cast<int>(caretCell_.Column) * cellWidth_, y, 2, rowHeight_),
                     palette().color(QPalette::Text));
}

void TConsoleView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  // The viewport is marked opaque, so Qt clears nothing beforehand; without this fill the old
  // picture would show through.
  painter.fillRect(area, palette().color(QPalette::Base));
  const int first = std::max(0, area.top() / rowHeight_);
  const int last = area.bottom() / rowHeight_;
  if (hex_) {
    const THexStore& hex = model_.Hex();
    for (int row = first; row <= last; ++row) {
      const uint64_t r = hexTop_ + static_cast<uint64_t>(row);
      if (r >= hex.EndRow()) break;
      PaintHexRow(painter, r, row * rowHeight_);
    }
    return;
  }
  const TLineStore& lines = model_.Lines();
  // Rows from the top line down, a wrapped line taking several.
  uint64_t line = topLine_;
  uint32_t segment = 0;
  // Counting starts at row 0 even when the area to paint begins lower, because wrapped lines
  // differ in height and the line at a given row is found by walking down from the top one.
  for (int row = 0; row <= last && line < lines.EndLine(); ++row) {
    if (row >= first) PaintRow(painter, line, row * rowHeight_, segment);
    if (++segment >= RowsOfLine(line)) {
      ++line;
      segment = 0;
    }
  }
}

// Wrapping.

uint32_t TConsoleView::WrapColumns() const {
  const auto columns = static_cast<uint32_t>(PageColumns());
  // One column is left free for the caret behind a full row: 100 columns and a gutter of 10 wrap
  // at 89. The result is at least 1, as other methods divide by it.
  return columns > gutter_ + 1 ? columns - gutter_ - 1 : 1;
}

// Rounds up to whole rows, at least one for an empty line: at a width of 80, 80 cells take 1 row
// and 81 take 2. A line outside the store counts as one row, as does every line while wrapping is
// off.
uint32_t TConsoleView::RowsOfLine(uint64_t line) const {
  const TLineStore& lines = model_.Lines();
  if (!wrap_ || line < lines.FirstLine() || line >= lines.EndLine()) return 1;
  const uint32_t width = WrapColumns();
  return std::max<uint32_t>(1, (lines.Cells(line) + width - 1) / width);
}

uint32_t TConsoleView::SegmentOf(TCellPos cell) const {
  if (!wrap_) return 0;
  // The caret behind a line that fills its rows exactly stays on the last one: column 160 of 160
  // cells at a width of 80 would be segment 2, and is held at 1.
  return std::min(cell.Column / WrapColumns(), RowsOfLine(cell.Line) - 1);
}

// Counts the rows from one line to another, negative when to lies above. Counting stops once it
// passes most, so callers that compare with a page need not walk a long store: unwrapped, from 10
// to 500 with most 40 gives 41, and the other way round -41.
int64_t TConsoleView::RowsBetween(uint64_t from, uint64_t to, int64_t most) const {
  const bool back = to < from;
  if (back) std::swap(from, to);
  int64_t rows = 0;
  if (!wrap_) rows = static_cast<int64_t>(std::min<uint64_t>(to - from, static_cast<uint64_t>(most) + 1));
  else
    for (uint64_t line = from; line < to && rows <= most; ++line) rows += RowsOfLine(line);
  return back ? -rows : rows;
}

// Walks up from the last line as long as whole lines still fit on the page, and returns the
// highest one that does. A last line taller than the page is its own answer.
uint64_t TConsoleView::EndTopLine() const {
  const TLineStore& lines = model_.Lines();
  const auto page = static_cast<int64_t>(PageRows());
  uint64_t top = lines.LastLine();
  int64_t rows = RowsOfLine(top);
  while (top > lines.FirstLine() && rows + RowsOfLine(top - 1) <= page) rows += RowsOfLine(--top);
  return top;
}

// Gives the cell's left edge, half way down its row. The point may lie outside the viewport, with
// negative coordinates for a cell above or left of what is shown.
QPoint TConsoleView::PointOfCell(TCellPos cell) const {
  const uint32_t segment = SegmentOf(cell);
  const int64_t row = RowsBetween(topLine_, cell.Line, INT32_MAX / 2) + segment;
  const int64_t left = wrap_ ? static_cast<int64_t>(segment) * WrapColumns() : static_cast<int64_t>(leftColumn_);
  return QPoint(kMargin + static_cast<int>(static_cast<int64_t>(cell.Column + gutter_) - left) * cellWidth_,
                static_cast<int>(row) * rowHeight_ + rowHeight_ / 2);
}

// Positive amounts go further down or right, so the picture moves the opposite way. Callers set
// the new top and left column first, because the strip that comes into sight is painted from them.
// Passing a rectangle makes Qt leave child widgets in place, which keeps the "New text below"
// button in its corner.
void TConsoleView::ScrollRowsBy(int64_t rows, int64_t columns) {
  // Less than a screenful away, the picture moves and only what comes into sight is painted.
  if (std::abs(rows) < PageRows() && std::abs(columns) < PageColumns())
    viewport()->scroll(static_cast<int>(-columns * cellWidth_), static_cast<int>(-rows * rowHeight_), viewport()->rect());
  else
    viewport()->update();
}

// Geometry and scrolling.

int TConsoleView::PageRows() const { return std::max(1, viewport()->height() / rowHeight_); }

int TConsoleView::PageColumns() const { return std::max(1, (viewport()->width() - kMargin) / cellWidth_); }

uint64_t TConsoleView::TotalRows() const {
  const TLineStore& lines = model_.Lines();
  const uint64_t count = lines.LineCount();
  // After a new screen the view at the end shows the screen's first line at its top.
  if (lines.ScreenTop() > lines.FirstLine())
    return std::max<uint64_t>(count, lines.ScreenTop() - lines.FirstLine() + static_cast<uint64_t>(PageRows()));
  return count;
}

void TConsoleView::UpdateScrollRanges() {
  // Changing a range can change the bar's value and so call scrollContentsBy. The old flag is put
  // back at the end rather than cleared, since callers such as Refresh go on adjusting after this
  // returns.
  const bool was = adjusting_;
  adjusting_ = true;
  const auto page = static_cast<uint64_t>(PageRows());
  QScrollBar* down = verticalScrollBar();
  down->setPageStep(static_cast<int>(page));
  const TLineStore& lines = model_.Lines();
  uint64_t most = 0;
  if (hex_) {
    const uint64_t total = model_.Hex().RowCount();
    most = total > page ? total - page : 0;
  } else if (wrap_) {
    // The scroll bar counts lines: at its end the last lines fill the view; after a new screen
    // its first line may stand at the top, as unwrapped.
    most = std::max(EndTopLine(), lines.ScreenTop()) - lines.FirstLine();
  } else {
    const uint64_t total = TotalRows();
    most = total > page ? total - page : 0;
  }
  // The bars hold an int, so the range ends at INT32_MAX even for a larger store.
  down->setRange(0, static_cast<int>(std::min<uint64_t>(most, INT32_MAX)));
  const auto columns = static_cast<uint32_t>(PageColumns());
  // Room for the caret behind the text; wrapped, nothing to scroll sideways.
  const uint32_t widest = hex_ ? static_cast<uint32_t>(THexStore::kRowColumns) + 1
                          : wrap_ ? 0 : gutter_ + lines.Widest() + 1;
  QScrollBar* across = horizontalScrollBar();
  across->setPageStep(static_cast<int>(columns));
  across->setRange(0, static_cast<int>(widest > columns ? widest - columns : 0));
  adjusting_ = was;
}

// There is no flag for following: being at the bar's maximum is what counts. It must therefore be
// asked before the range grows, or a view at the end would seem to have been scrolled up.
bool TConsoleView::FollowsEnd() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() == bar->maximum();
}

// Qt's deltas are ignored and the position is taken from the bars. While adjusting_ is set nothing
// happens, as the method that set it updates the top and left column itself.
void TConsoleView::scrollContentsBy(int, int) {
  if (adjusting_) return;
  const auto left = static_cast<uint32_t>(horizontalScrollBar()->value());
  const int64_t dx = static_cast<int64_t>(left) - static_cast<int64_t>(leftColumn_);
  leftColumn_ = left;
  if (hex_) {
    const uint64_t top = model_.Hex().FirstRow() + static_cast<uint64_t>(verticalScrollBar()->value());
    const auto dy = static_cast<int64_t>(top) - static_cast<int64_t>(hexTop_);
    hexTop_ = top;
    if (dy != 0 || dx != 0) ScrollRowsBy(dy, dx);
    return;
  }
  const uint64_t top = model_.Lines().FirstLine() + static_cast<uint64_t>(verticalScrollBar()->value());
  // The count stops just past a page, which is enough for ScrollRowsBy to choose a full repaint.
  const int64_t dy = RowsBetween(topLine_, top, PageRows());
  topLine_ = top;
  if (dy == 0 && dx == 0) return;
  ScrollRowsBy(dy, dx);
}

// Brings bars, position and picture in line with the model after a change. dirtyFrom_ is the first
// line whose cells changed, UINT64_MAX meaning none; from there on cached rows are dropped and
// visible lines invalidated.
void TConsoleView::Refresh() {
  const TLineStore& lines = model_.Lines();
  if (hex_) {
    // The text's rows are taken anew when the text shows again.
    dirtyFrom_ = UINT64_MAX;
    shownLast_ = lines.LastLine();
    appended_ = false;
    RefreshHex();
    emit TextShown();
    return;
  }
  QScrollBar* down = verticalScrollBar();
  // Read before UpdateScrollRanges, which moves the maximum away from a bar that stands at the
  // end.
  const bool follow = down->value() == down->maximum();
  if (dirtyFrom_ != UINT64_MAX) std::erase_if(rows_, [&](const auto& entry) { return entry.first >= dirtyFrom_; });
  // Lines trimmed off the front will not be asked for again.
  std::erase_if(rows_, [&](const auto& entry) { return entry.first < lines.FirstLine(); });
  const uint64_t oldTop = topLine_;
  if (held_ || appended_) HoldBarPaints();
  adjusting_ = true;
  UpdateScrollRanges();
  if (follow) {
    down->setValue(down->maximum());
  } else {
    // The same line stays at the top; one that was trimmed away leaves the start at the top.
    const uint64_t top = std::max(topLine_, lines.FirstLine());
    down->setValue(static_cast<int>(std::min<uint64_t>(top - lines.FirstLine(), INT32_MAX)));
  }
  adjusting_ = false;
  // The position is read back from the bar, which has cut the requested value to its range.
  const uint64_t top = lines.FirstLine() + static_cast<uint64_t>(down->value());
  const auto left = static_cast<uint32_t>(horizontalScrollBar()->value());
  if (top != oldTop || left != leftColumn_) {
    // Rows counted as the lines in between show now: those that changed are painted below.
    const int64_t dy = RowsBetween(oldTop, top, PageRows());
    const int64_t dx = static_cast<int64_t>(left) - static_cast<int64_t>(leftColumn_);
    topLine_ = top;
    leftColumn_ = left;
    // The picture is moved only for a shift of less than a page with no sideways change; anything
    // else is painted whole.
    if (std::abs(dy) < PageRows() && dx == 0) viewport()->scroll(0, static_cast<int>(-dy * rowHeight_), viewport()->rect());
    else viewport()->update();
  }
  // Changed lines are painted down to the last one, or to where the last one was before.
  if (dirtyFrom_ != UINT64_MAX) UpdateLines(dirtyFrom_, std::max(lines.LastLine(), shownLast_));
  // Kept for the next refresh: if the text gets shorter, the area down to this line is repainted
  // and the lines that are gone are wiped.
  shownLast_ = lines.LastLine();
  dirtyFrom_ = UINT64_MAX;
  // The button appears for text added while the view was not at its end. UpdateMoreBelow hides or
  // moves it but does not bring it up.
  if (appended_ && !follow && moreBelow_->isHidden()) {
    moreBelow_->show();
    PlaceMoreBelow();
  }
  appended_ = false;
  UpdateMoreBelow();
  emit TextShown();
}

void TConsoleView::HoldBarPaints() {
  // The bars change with every frame of a stream of text, and are repainted a few times a
  // second: their values stay right, only their pictures wait.
  const qint64 since = frameClock_() - barPaintedAt_;
  if (since >= kBarPaintMs) {
    // Their time has come: they are painted with this frame, not on a wake-up of their own.
    ReleaseBarPaints();
    return;
  }
  // With the timer running the bars are held already, and starting it again would push their
  // painting off for as long as text keeps coming.
  if (barPaint_.isActive()) return;
  verticalScrollBar()->setUpdatesEnabled(false);
  horizontalScrollBar()->setUpdatesEnabled(false);
  // While text streams, a frame comes first; once the line is quiet, the timer paints them.
  barPaint_.start(static_cast<int>(kBarPaintMs - since + kFrameMs));
}

// Paints the bars if they were held and starts their interval anew. User input calls this too, so
// that a bar being dragged or scrolled follows at once.
void TConsoleView::ReleaseBarPaints() {
  barPaint_.stop();
  barPaintedAt_ = frameClock_();
  for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
    if (bar->updatesEnabled()) continue;
    bar->setUpdatesEnabled(true);
    bar->update();
  }
}

void TConsoleView::UpdateLines(uint64_t from, uint64_t to) {
  if (hex_) return;
  const auto page = static_cast<int64_t>(PageRows());  // the partly shown row below the last whole one
  if (to < topLine_) return;
  const int64_t first = from > topLine_ ? RowsBetween(topLine_, from, page) : 0;
  if (first > page) return;
  // The row before the next line's first is the last row of to, however many it wraps into.
  // UINT64_MAX is passed on as it is, since adding 1 would turn it into 0.
  const int64_t last = std::min(RowsBetween(topLine_, to == UINT64_MAX ? to : to + 1, page) - 1, page);
  if (last < first) return;
  viewport()->update(QRect(0, static_cast<int>(first) * rowHeight_, viewport()->width(),
                           static_cast<int>(last - first + 1) * rowHeight_));
}

void TConsoleView::ScrollToEnd() {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

// Scrolls as little as it takes: a cell above the view brings its line to the top, one below
// brings its row to the bottom, and a visible one moves nothing vertically.
void TConsoleView::EnsureVisible(TCellPos cell) {
  const TLineStore& lines = model_.Lines();
  const auto page = static_cast<int64_t>(PageRows());
  QScrollBar* down = verticalScrollBar();
  const uint32_t segment = SegmentOf(cell);
  if (cell.Line < topLine_) {
    down->setValue(static_cast<int>(cell.Line - lines.FirstLine()));
  } else if (RowsBetween(topLine_, cell.Line, page) + segment >= page) {
    // The line as far down as it goes with the cell's row still in sight.
    uint64_t top = cell.Line;
    int64_t rows = segment + 1;
    while (top > lines.FirstLine() && rows + RowsOfLine(top - 1) <= page) rows += RowsOfLine(--top);
    down->setValue(static_cast<int>(top - lines.FirstLine()));
  }
  if (wrap_) return;
  const auto columns = static_cast<uint32_t>(PageColumns());
  QScrollBar* across = horizontalScrollBar();
  // The bar counts the gutter's columns too. Going right, the cell comes to the last whole column:
  // column 100 with 80 in sight sets the left one to 100 + 1 - 80 = 21.
  const uint32_t column = cell.Column + gutter_;
  // The time stamps come into sight with the line's start.
  if (cell.Column == 0 || column < leftColumn_) across->setValue(static_cast<int>(cell.Column == 0 ? 0 : column));
  else if (column >= leftColumn_ + columns) across->setValue(static_cast<int>(column + 1 - columns));
}

void TConsoleView::resizeEvent(QResizeEvent* event) {
  // Asked before the new size changes the ranges. Cached rows can stay, since their runs are
  // stored by line column and do not depend on the wrap width.
  const bool follow = FollowsEnd();
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRanges();
  if (follow) ScrollToEnd();
  PlaceMoreBelow();
}

void TConsoleView::PlaceMoreBelow() {
  moreBelow_->adjustSize();
  const QRect area = viewport()->rect();
  constexpr int kButtonMargin = 4;
  moreBelow_->move(area.right() - moreBelow_->width() - kButtonMargin,
                   area.bottom() - moreBelow_->height() - kButtonMargin);
}

void TConsoleView::UpdateMoreBelow() {
  if (FollowsEnd()) {
    moreBelow_->hide();
    return;
  }
  if (!moreBelow_->isHidden()) PlaceMoreBelow();
}

// What the model tells.

void TConsoleView::ApplyChange(const TConsoleChange& change) {
  const TLineStore& lines = model_.Lines();
  switch (change.Kind) {
    case TConsoleChange::TKind::Lines:
      // The lines themselves may have been rearranged, so no cached row can be kept and everything
      // from the first line on is dirty.
      rows_.clear();
      dirtyFrom_ = lines.FirstLine();
      break;
    case TConsoleChange::TKind::Trim:
      // Only the line the cut ran through changes; the lines in front of it have gone.
      rows_.erase(lines.FirstLine());
      dirtyFrom_ = std::min(dirtyFrom_, lines.FirstLine());
      break;
    case TConsoleChange::TKind::Edit: {
      // The line holding the byte in front of the edit is dirty as well, so an edit right behind a
      // line break also renews the line that ends there. At position 0 there is no such byte.
      const uint64_t from = lines.LineOf(change.Start > 0 ? change.Start - 1 : 0);
      dirtyFrom_ = std::min(dirtyFrom_, from);
      // The model already has its new length here: 5 bytes put in at 100 are an append when the
      // length is now 105. The return skips the reset of the mapped selection, which is still
      // right.
      if (change.Start == change.End && !change.Bytes.empty() && change.Start + change.Bytes.size() == model_.Length()) {
        // Text added at the end leaves every cell in front of it as it was.
        appended_ = true;
        if (!Held()) Refresh();
        return;
      }
      break;
    }
  }
  // The selection's bytes may show elsewhere now.
  mappedAnchor_ = mappedCaret_ = UINT64_MAX;
  if (!Held()) Refresh();
}

// Not a plain query: asking during a hold marks the view stale, so it is to be called when there
// is a change to show.
bool TConsoleView::Held() {
  if (held_) stale_ = true;
  return held_;
}

void TConsoleView::ShowSelection(TSelectionCause cause) {
  if (held_) {
    stale_ = true;
    // An edit among the held changes is remembered, so CatchUp brings the caret into sight even if
    // receptions follow it.
    if (cause == TSelectionCause::Edit) reveal_ = true;
    return;
  }
  ShowSelectionNow(cause);
}

void TConsoleView::MapSelection() {
  // SelectCells has set the cells itself, possibly behind a line's text; mapping them back from
  // byte positions would lose that column.
  if (selecting_) return;
  // Adding the trimmed count makes the positions absolute. A caret at 500 that becomes 400 after
  // 100 bytes are trimmed is still 500 here, so its cell is not looked up again.
  const uint64_t anchor = model_.Trimmed() + model_.Anchor();
  const uint64_t caret = model_.Trimmed() + model_.Caret();
  // The same bytes show in the same cells until a change in front of them.
  if (anchor == mappedAnchor_ && caret == mappedCaret_) return;
  anchorCell_ = model_.Lines().CellOf(model_.Anchor());
  caretCell_ = model_.Lines().CellOf(model_.Caret());
  mappedAnchor_ = anchor;
  mappedCaret_ = caret;
}

void TConsoleView::ShowSelectionNow(TSelectionCause cause) {
  if (hex_) {
    // The text's selection shows once the text does.
    mappedAnchor_ = mappedCaret_ = UINT64_MAX;
    return;
  }
  const TCellPos oldFrom = std::min(anchorCell_, caretCell_);
  const TCellPos oldTo = std::max(anchorCell_, caretCell_);
  MapSelection();
  const TCellPos from = std::min(anchorCell_, caretCell_);
  const TCellPos to = std::max(anchorCell_, caretCell_);
  // Both the old and the new area are repainted, one to wipe the highlight and caret, the other to
  // draw them.
  if (from != oldFrom || to != oldTo) {
    UpdateLines(oldFrom.Line, oldTo.Line);
    UpdateLines(from.Line, to.Line);
  }
  const bool caretAtEnd = model_.Caret() == model_.Length();
  if (cause == TSelectionCause::Reception) {
    // A reception never scrolls the view to the caret; following the end, the view keeps the
    // caret at the end of a long line in sight.
    if (caretAtEnd && FollowsEnd() && !wrap_) {
      const auto columns = static_cast<uint32_t>(PageColumns());
      QScrollBar* across = horizontalScrollBar();
      const uint32_t column = caretCell_.Column + gutter_;
      if (caretCell_.Column == 0 || column < leftColumn_) across->setValue(static_cast<int>(caretCell_.Column == 0 ? 0 : column));
      else if (column >= leftColumn_ + columns) across->setValue(static_cast<int>(column + 1 - columns));
    }
    return;
  }
  // Going to the end first matters after a new screen, where the end position keeps the screen's
  // first line at the top; EnsureVisible by itself would stop as soon as the caret showed.
  if (caretAtEnd) ScrollToEnd();
  EnsureVisible(caretCell_);
}

void TConsoleView::SelectCells(TCellPos anchor, TCellPos caret) {
  const TLineStore& lines = model_.Lines();
  // Lines are held within the store, but columns within it are left alone, so the caret may stand
  // behind a line's text.
  const auto clamp = [&](TCellPos cell) {
    if (cell.Line < lines.FirstLine()) return TCellPos{lines.FirstLine(), 0};
    if (cell.Line > lines.LastLine()) return TCellPos{lines.LastLine(), lines.Cells(lines.LastLine())};
    return cell;
  };
  const TCellPos oldFrom = std::min(anchorCell_, caretCell_);
  const TCellPos oldTo = std::max(anchorCell_, caretCell_);
  anchorCell_ = clamp(anchor);
  caretCell_ = clamp(caret);
  UpdateLines(oldFrom.Line, oldTo.Line);
  UpdateLines(std::min(anchorCell_, caretCell_).Line, std::max(anchorCell_, caretCell_).Line);
  // The cells are already set, and the flag keeps MapSelection from replacing them if the model
  // reports this selection back during the call.
  selecting_ = true;
  model_.SetSelection(lines.PosOf(anchorCell_), lines.PosOf(caretCell_));
  selecting_ = false;
  // Recording the positions makes later calls of MapSelection keep these cells, with any column
  // behind the text, until the selection or the text in front of it changes.
  mappedAnchor_ = model_.Trimmed() + model_.Anchor();
  mappedCaret_ = model_.Trimmed() + model_.Caret();
}

// The line brings text.

void TConsoleView::SetFrameClock(FrameClock clock) {
  frameClock_ = std::move(clock);
  // Both times are set one interval back, so the next reception is shown and the bars are painted
  // without a wait.
  caughtUpAt_ = frameClock_() - kStreamFrameMs;
  barPaintedAt_ = frameClock_() - kBarPaintMs;
  // inputAt_ was taken from the old clock and cannot be compared with the new one.
  input_ = false;
}

// Starts a hold: model changes now just mark the view stale, until CatchUp shows them or
// ShowAtDisplayRate finds that nothing came.
void TConsoleView::HoldView() { held_ = true; }

void TConsoleView::ShowAtDisplayRate() {
  if (!stale_) {
    // Nothing came that the view has still to show.
    if (!refresh_.isActive()) held_ = false;
    return;
  }
  // A flood keeps the event loop reading, and timers then wait for it to go idle: the view
  // catches up here once its frame is over, and on the timer when the line falls quiet first.
  const qint64 since = frameClock_() - caughtUpAt_;
  const int frame = FrameMs();
  if (since >= frame) {
    CatchUp();
    return;
  }
  // A running timer is left alone; starting it again with every reception could put the frame off.
  if (!refresh_.isActive()) refresh_.start(static_cast<int>(frame - since));
}

// For kAtHandMs after the user's last input the view uses kFrameMs, otherwise kStreamFrameMs.
// input_ tells whether there has been any input by the present clock.
int TConsoleView::FrameMs() const {
  return input_ && frameClock_() - inputAt_ < kAtHandMs ? kFrameMs : kStreamFrameMs;
}

void TConsoleView::NoteInput() {
  input_ = true;
  inputAt_ = frameClock_();
}

void TConsoleView::CatchUp() {
  // From here on the view follows every change again, until the next reception.
  held_ = false;
  refresh_.stop();
  if (!stale_) return;
  // Cleared before the refresh. Everything held back is shown in this one pass, however many
  // changes it came from.
  stale_ = false;
  ++viewUpdates_;
  caughtUpAt_ = frameClock_();
  const TSelectionCause cause = reveal_ ? TSelectionCause::Edit : TSelectionCause::Reception;
  reveal_ = false;
  Refresh();
  ShowSelectionNow(cause);
}

// Keys arrive here, the mouse in viewportEvent. Catching up comes before the event is handled, so
// that a click or key meets the lines and scroll position that the model has now.
bool TConsoleView::event(QEvent* event) {
  if (IsUserInput(event)) {
    NoteInput();
    CatchUp();
    ReleaseBarPaints();
  }
  return QAbstractScrollArea::event(event);
}

bool TConsoleView::viewportEvent(QEvent* event) {
  if (IsUserInput(event)) {
    NoteInput();
    CatchUp();
    ReleaseBarPaints();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void TConsoleView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // TakeFont reads the widget's font and does not set it, so this does not bring about another
  // FontChange.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) TakeFont();
  if (event->type() == QEvent::PaletteChange) viewport()->update();
}

void TConsoleView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The caret is drawn with the focus alone, so its line is what changes; focusOutEvent does the
  // same to wipe it.
  UpdateLines(caretCell_.Line, caretCell_.Line);
}

void TConsoleView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  UpdateLines(caretCell_.Line, caretCell_.Line);
}

// The user's selection.

TCellPos TConsoleView::CellAt(QPoint at) const {
  const TLineStore& lines = model_.Lines();
  // Rounded down rather than cut: 5 pixels above the viewport is row -1, where integer division
  // would give 0. A drag beyond the top edge relies on this to reach earlier lines.
  auto row = static_cast<int64_t>(std::floor(static_cast<double>(at.y()) / rowHeight_));
  // Rounds to the nearest edge between cells, because the caret stands between them: with cells 10
  // pixels wide, 17 pixels into the text is column 2.
  const double x = std::round(static_cast<double>(at.x() - kMargin) / cellWidth_) - static_cast<double>(gutter_);
  if (wrap_) {
    // Above the view a line a row; in it, down the rows of the lines shown.
    if (row < 0 || topLine_ > lines.LastLine()) {
      const int64_t line = std::clamp<int64_t>(static_cast<int64_t>(topLine_) + row, static_cast<int64_t>(lines.FirstLine()),
                                               static_cast<int64_t>(lines.LastLine()));
      return {static_cast<uint64_t>(line), 0};
    }
    uint64_t line = topLine_;
    while (line < lines.LastLine() && row >= RowsOfLine(line)) row -= RowsOfLine(line++);
    const uint32_t width = WrapColumns();
    // Rows below the last line's end are held at its last row here; the test further down then
    // gives the end of the line for them.
    const auto segment = static_cast<uint32_t>(std::min<int64_t>(row, RowsOfLine(line) - 1));
    const uint32_t column = segment * width + static_cast<uint32_t>(std::clamp(x, 0.0, static_cast<double>(width)));
    // Below the last row of the last line: its end.
    if (row >= RowsOfLine(line)) return {line, lines.Cells(line)};
    return {line, column};
  }
  const int64_t line = std::clamp<int64_t>(static_cast<int64_t>(topLine_) + row, static_cast<int64_t>(lines.FirstLine()),
                                           static_cast<int64_t>(lines.LastLine()));
  const double column = x + leftColumn_;
  // The column may lie behind the line's text, which allows a caret there. The upper bound keeps
  // the conversion from double within range.
  return {static_cast<uint64_t>(line), static_cast<uint32_t>(std::clamp(column, 0.0, 1e6))};
}

void TConsoleView::SetPrimary() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // An empty selection leaves the primary selection alone, so a plain click does not wipe what
  // another program put there.
  if (!clipboard->supportsSelection() || (hex_ ? !hexSelected_ : anchorCell_ == caretCell_)) return;
  clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TConsoleView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    const QString text = primarySource_ ? primarySource_() : QString();
    // The view does not change the text itself; it passes the request on as a signal.
    if (!text.isEmpty()) emit PrimaryPasteRequested(text);
    event->accept();
    return;
  }
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (hex_) {
    const uint64_t row = HexRowAt(event->position().toPoint());
    SelectHexRows((event->modifiers() & Qt::ShiftModifier) && hexSelected_ ? hexAnchor_ : row, row);
    dragging_ = true;
    event->accept();
    return;
  }
  const TLineStore& lines = model_.Lines();
  const TCellPos cell = CellAt(event->position().toPoint());
  dragging_ = true;
  // Qt reports the third click as an ordinary press, so it is recognised by following a double
  // click soon enough and near enough. The mark is then cleared, and a fourth click starts afresh.
  const bool triple = doubleClicked_ &&
                      event->timestamp() - doubleClickTime_ < static_cast<quint64>(QApplication::doubleClickInterval()) &&
                      (event->position().toPoint() - doubleClickAt_).manhattanLength() < QApplication::startDragDistance();
  doubleClicked_ = false;
  if (triple) {
    // The whole line, with its line break.
    unit_ = TUnit::Line;
    pressAnchor_ = {cell.Line, 0};
    // The line break is taken in by ending at the start of the next line; the last line has none
    // and ends behind its text.
    pressEnd_ = cell.Line < lines.LastLine() ? TCellPos{cell.Line + 1, 0} : TCellPos{cell.Line, lines.Cells(cell.Line)};
    SelectCells(pressAnchor_, pressEnd_);
  } else if (event->modifiers() & Qt::ShiftModifier) {
    unit_ = TUnit::Char;
    // Shift keeps the anchor of the selection there is, and a drag that follows goes on from it.
    pressAnchor_ = pressEnd_ = anchorCell_;
    SelectCells(anchorCell_, cell);
  } else {
    unit_ = TUnit::Char;
    pressAnchor_ = pressEnd_ = cell;
    SelectCells(cell, cell);
  }
  event->accept();
}

void TConsoleView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || hex_) {
    if (hex_) mousePressEvent(event);
    else QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  const TCellPos cell = CellAt(event->position().toPoint());
  const std::u32string chars = model_.Lines().Chars(cell.Line);
  // The word under the pointer: the cell the pointer is over, and the word characters around
  // it; a cell that holds no word character is a word of one.
  uint32_t col = std::min<uint32_t>(cell.Column, chars.empty() ? 0 : static_cast<uint32_t>(chars.size() - 1));
  const QPoint at = event->position().toPoint();
  // CellAt rounds to the nearest edge, so over the right half of a cell it gives the next column.
  // Stepping back gives the cell that the pointer is really over.
  if (col > 0 && at.x() < PointOfCell({cell.Line, col}).x()) --col;
  uint32_t start = col;
  // On an empty line start and end are both 0, and the selection is empty.
  uint32_t end = std::min<uint32_t>(col + 1, static_cast<uint32_t>(chars.size()));
  if (col < chars.size() && IsWordChar(chars[col])) {
    while (start > 0 && IsWordChar(chars[start - 1])) --start;
    while (end < chars.size() && IsWordChar(chars[end])) ++end;
  }
  unit_ = TUnit::Word;
  pressAnchor_ = {cell.Line, start};
  pressEnd_ = {cell.Line, end};
  SelectCells(pressAnchor_, pressEnd_);
  dragging_ = true;
  // Time and place are kept so that mousePressEvent can tell a third click from a new one.
  doubleClicked_ = true;
  doubleClickTime_ = event->timestamp();
  doubleClickAt_ = at;
  event->accept();
}

void TConsoleView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  if (hex_) {
    SelectHexRows(hexAnchor_, HexRowAt(event->position().toPoint()));
    event->accept();
    return;
  }
  const TLineStore& lines = model_.Lines();
  const TCellPos cell = CellAt(event->position().toPoint());
  switch (unit_) {
    case TUnit::Char: SelectCells(pressAnchor_, cell); break;
    case TUnit::Word:
      // Dragging in front of the word moves the anchor to its far end, so it stays selected whole.
      // For a word in columns 5 to 8, a drag to 2 selects from 9 back to 2, and a drag to 7 leaves
      // 5 to 9.
      if (cell < pressAnchor_) SelectCells(pressEnd_, cell);
      else SelectCells(pressAnchor_, std::max(cell, pressEnd_));
      break;
    case TUnit::Line:
      // As with words, the pressed line stays selected whole whichever way the pointer goes.
      if (cell.Line < pressAnchor_.Line)
        SelectCells(pressEnd_, TCellPos{cell.Line, 0});
      else
        SelectCells(pressAnchor_, cell.Line < lines.LastLine() ? TCellPos{cell.Line + 1, 0}
                                                               : TCellPos{cell.Line, lines.Cells(cell.Line)});
      break;
  }
  event->accept();
}

void TConsoleView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    // The primary selection is set once when the drag ends, not with every move.
    SetPrimary();
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void TConsoleView::keyPressEvent(QKeyEvent* event) {
  const TLineStore& lines = model_.Lines();
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool shift = (mods & Qt::ShiftModifier) != 0;
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  if (hex_) {
    const THexStore& hex = model_.Hex();
    if (hex.RowCount() == 0) {
      event->ignore();
      return;
    }
    // With no row selected the keys start from the last row, so Up goes to the one before it.
    const uint64_t at = hexSelected_ ? hexCaret_ : hex.EndRow() - 1;
    const auto moveTo = [&](uint64_t row) { SelectHexRows(shift && hexSelected_ ? hexAnchor_ : row, row); };
    switch (event->key()) {
      case Qt::Key_Up: moveTo(at > hex.FirstRow() ? at - 1 : at); break;
      case Qt::Key_Down: moveTo(at + 1 < hex.EndRow() ? at + 1 : at); break;
      case Qt::Key_Home: if (ctrl) moveTo(hex.FirstRow()); break;
      case Qt::Key_End: if (ctrl) moveTo(hex.EndRow() - 1); break;
      case Qt::Key_PageUp: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); break;
      case Qt::Key_PageDown: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
      default: event->ignore(); return;
    }
    event->accept();
    return;
  }
  // The caret's cell may be out of date after a change in the text, so it is looked up before
  // moving from it.
  MapSelection();
  const TCellPos caret = caretCell_;
  const auto moveTo = [&](TCellPos to) { SelectCells(shift ? anchorCell_ : to, to); };
  switch (event->key()) {
    case Qt::Key_Left:
      // From behind a line's text, straight to its last character.
      if (caret.Column > 0) moveTo({caret.Line, std::min(caret.Column - 1, lines.Cells(caret.Line))});
      else if (caret.Line > lines.FirstLine()) moveTo({caret.Line - 1, lines.Cells(caret.Line - 1)});
      break;
    case Qt::Key_Right:
      if (caret.Column < lines.Cells(caret.Line)) moveTo({caret.Line, caret.Column + 1});
      else if (caret.Line < lines.LastLine()) moveTo({caret.Line + 1, 0});
      break;
    case Qt::Key_Up:
      // The column is kept even if the line above is shorter, so passing from column 30 over a
      // line of 5 cells and on comes back to column 30.
      if (caret.Line > lines.FirstLine()) moveTo({caret.Line - 1, caret.Column});
      break;
    case Qt::Key_Down:
      if (caret.Line < lines.LastLine()) moveTo({caret.Line + 1, caret.Column});
      break;
    case Qt::Key_Home: moveTo(ctrl ? TCellPos{lines.FirstLine(), 0} : TCellPos{caret.Line, 0}); break;
    case Qt::Key_End:
      moveTo(ctrl ? TCellPos{lines.LastLine(), lines.Cells(lines.LastLine())} : TCellPos{caret.Line, lines.Cells(caret.Line)});
      break;
    // The page keys scroll and leave the caret where it is; the next caret movement starts from
    // there.
    case Qt::Key_PageUp: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    // A key the view has no use for is ignored, which lets Qt offer it to the parent widget.
    default: event->ignore(); return;
  }
  event->accept();
}

// Views.

void TConsoleView::SetHighlight(std::u32string what, TShownSearch how) {
  if (what == highlight_ && how.MatchCase == highlightHow_.MatchCase && how.WholeWord == highlightHow_.WholeWord) return;
  highlight_ = std::move(what);
  highlightHow_ = how;
  // Matches are looked up while a row is painted, so the cached rows remain good and a repaint is
  // enough.
  viewport()->update();
}

void TConsoleView::SetTimeStamps(bool on) {
  const uint32_t gutter = on ? kStampColumns : 0;
  if (gutter == gutter_) return;
  gutter_ = gutter;
  // The gutter takes columns from the text, which changes the sideways range and, when wrapped,
  // the rows a line takes.
  UpdateScrollRanges();
  viewport()->update();
}

void TConsoleView::Zoom(int steps) {
  // 0 goes back to the normal size. Other steps add up within -6 to 24, so 23 and 5 more gives 24.
  const int zoom = steps == 0 ? 0 : std::clamp(zoom_ + steps, -6, 24);
  if (zoom == zoom_) return;
  const bool follow = FollowsEnd();
  zoom_ = zoom;
  TakeFont();
  if (follow) ScrollToEnd();
}

// 45296789 gives 12:34:56.789. Hours are taken modulo 24, so the text is 12 characters long and
// fits the buffer with its end.
std::string TConsoleView::TimeStampText(uint32_t msOfDay) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", msOfDay / 3600000 % 24, msOfDay / 60000 % 60,
                msOfDay / 1000 % 60, msOfDay % 1000);
  return text;
}

// What the tests and the window read.

QString TConsoleView::DisplayedText() const {
  const TLineStore& lines = model_.Lines();
  // UINT32_MAX as the column lies behind the end of any line, so the last line is included whole.
  return QString::fromStdString(lines.ShownText({lines.FirstLine(), 0}, {lines.LastLine(), UINT32_MAX}));
}

QString TConsoleView::SelectedText() const {
  if (hex_) return hexSelected_ ? HexRowsText(HexSelFirst(), HexSelLast()) : QString();
  return QString::fromStdString(model_.Lines().TextOf(model_.SelStart(), model_.SelEnd()));
}

bool TConsoleView::HasShownSelection() const { return hex_ ? hexSelected_ : model_.HasSelection(); }

int TConsoleView::LineCount() const { return static_cast<int>(model_.Lines().LineCount()); }

// The index counts from the first line kept, so the same index means a later line once lines have
// been trimmed. One out of range gives an empty string.
QString TConsoleView::LineText(int index) const {
  const TLineStore& lines = model_.Lines();
  if (index < 0 || static_cast<size_t>(index) >= lines.LineCount()) return {};
  const uint64_t line = lines.FirstLine() + static_cast<uint64_t>(index);
  return QString::fromStdString(lines.ShownText({line, 0}, {line, UINT32_MAX}));
}

QString TConsoleView::LineTextAt(QPoint at) const {
  return LineText(static_cast<int>(CellAt(at).Line - model_.Lines().FirstLine()));
}

namespace {

// Turns a cell into an offset in the shown text, where a line break counts as one character and a
// line marked Wrapped has none. With lines of 5 and 3 cells, column 2 of the second is 5 + 1 + 2 =
// 8, or 7 if the first is Wrapped.
int ShownOf(const TLineStore& lines, TCellPos cell) {
  size_t shown = 0;
  for (uint64_t line = lines.FirstLine(); line < cell.Line && line < lines.EndLine(); ++line)
    shown += lines.Cells(line) + (lines.Wrapped(line) ? 0 : 1);
  return static_cast<int>(shown + cell.Column);
}

// The reverse of ShownOf: with the same lines, 8 passes the first line's 6 and leaves column 2 of
// the second. Negative offsets count as 0, and one beyond the end gives a column behind the last
// line's text.
TCellPos CellOfShown(const TLineStore& lines, int shown) {
  auto left = static_cast<size_t>(std::max(shown, 0));
  for (uint64_t line = lines.FirstLine(); line < lines.EndLine(); ++line) {
    const size_t length = lines.Cells(line) + (lines.Wrapped(line) ? 0 : 1);
    if (left < length || line == lines.LastLine()) return {line, static_cast<uint32_t>(left)};
    left -= length;
  }
  return {lines.LastLine(), 0};
}

}  // namespace

int TConsoleView::ShownAnchor() const {
  // Looking the cells up changes the view's cached ones, hence the cast; what the caller sees of
  // the view stays the same.
  const_cast<TConsoleView*>(this)->MapSelection();
  return ShownOf(model_.Lines(), anchorCell_);
}

int TConsoleView::ShownCaret() const {
  const_cast<TConsoleView*>(this)->MapSelection();
  return ShownOf(model_.Lines(), caretCell_);
}

void TConsoleView::SetShownCaret(int shown) {
  const TCellPos cell = CellOfShown(model_.Lines(), shown);
  SelectCells(cell, cell);
}

QPoint TConsoleView::PointOfShown(int shown) const { return PointOfCell(CellOfShown(model_.Lines(), shown)); }

}  // namespace marlix

namespace marlix {

// Views: wrapping, the hex rows and the size of the text.

void TConsoleView::SetWrap(bool on) {
  if (on == wrap_) return;
  // Held changes are shown first, so that following and the top line are judged on the present
  // text.
  CatchUp();
  const bool follow = FollowsEnd();
  wrap_ = on;
  // The hex rows do not wrap. The setting is kept, and SetHex works out the ranges with it when
  // the text comes back.
  if (hex_) return;
  adjusting_ = true;
  UpdateScrollRanges();
  QScrollBar* down = verticalScrollBar();
  const TLineStore& lines = model_.Lines();
  if (follow) down->setValue(down->maximum());
  else down->setValue(static_cast<int>(std::min<uint64_t>(std::max(topLine_, lines.FirstLine()) - lines.FirstLine(), INT32_MAX)));
  // The position follows the bar by hand here, as scrollContentsBy does nothing while adjusting_
  // is set.
  topLine_ = lines.FirstLine() + static_cast<uint64_t>(down->value());
  leftColumn_ = static_cast<uint32_t>(horizontalScrollBar()->value());
  adjusting_ = false;
  viewport()->update();
}

void TConsoleView::SetHex(bool on) {
  if (on == hex_) return;
  CatchUp();
  QScrollBar* down = verticalScrollBar();
  const TLineStore& lines = model_.Lines();
  adjusting_ = true;
  if (on) {
    // The hex rows come at their end, the newest bytes in sight.
    textFollowed_ = FollowsEnd();
    hex_ = true;
    UpdateScrollRanges();
    down->setValue(down->maximum());
    hexTop_ = model_.Hex().FirstRow() + static_cast<uint64_t>(down->value());
    hexShownEnd_ = model_.Hex().EndRow();
    moreBelow_->hide();
  } else {
    hex_ = false;
    // While hex rows were shown, Refresh threw away the record of changed lines, so no cached row
    // can be relied on.
    rows_.clear();
    dirtyFrom_ = UINT64_MAX;
    UpdateScrollRanges();
    if (textFollowed_) down->setValue(down->maximum());
    else down->setValue(static_cast<int>(std::min<uint64_t>(std::max(topLine_, lines.FirstLine()) - lines.FirstLine(), INT32_MAX)));
    topLine_ = lines.FirstLine() + static_cast<uint64_t>(down->value());
    // Selection changes were not mapped to cells meanwhile, and this forces the lookup.
    mappedAnchor_ = mappedCaret_ = UINT64_MAX;
    MapSelection();
  }
  leftColumn_ = static_cast<uint32_t>(horizontalScrollBar()->value());
  adjusting_ = false;
  UpdateMoreBelow();
  viewport()->update();
}

void TConsoleView::HexChanged() {
  // hex_ is tested first, so a change to the hex rows does not mark the view stale while the text
  // is showing.
  if (hex_ && !Held()) Refresh();
}

void TConsoleView::RefreshHex() {
  const THexStore& hex = model_.Hex();
  QScrollBar* down = verticalScrollBar();
  const bool follow = down->value() == down->maximum();
  if (held_) HoldBarPaints();
  adjusting_ = true;
  UpdateScrollRanges();
  if (follow) {
    down->setValue(down->maximum());
  } else {
    // The same row stays at the top; one that was dropped leaves the first row at the top.
    const uint64_t top = std::max(hexTop_, hex.FirstRow());
    down->setValue(static_cast<int>(std::min<uint64_t>(top - hex.FirstRow(), INT32_MAX)));
  }
  adjusting_ = false;
  const uint64_t top = hex.FirstRow() + static_cast<uint64_t>(down->value());
  const auto left = static_cast<uint32_t>(horizontalScrollBar()->value());
  if (top != hexTop_ || left != leftColumn_) {
    const auto dy = static_cast<int64_t>(top) - static_cast<int64_t>(hexTop_);
    const int64_t dx = static_cast<int64_t>(left) - static_cast<int64_t>(leftColumn_);
    hexTop_ = top;
    leftColumn_ = left;
    ScrollRowsBy(dy, dx);
  }
  // The last row shown before may have grown; those behind it are new.
  const uint64_t from = hexShownEnd_ > hex.FirstRow() ? hexShownEnd_ - 1 : hex.FirstRow();
  // Reaching to whichever end is further down also wipes rows that were shown and are now gone.
  UpdateHexRows(from, std::max(hex.EndRow(), hexShownEnd_));
  if (!follow && hex.EndRow() > hexShownEnd_ && moreBelow_->isHidden()) {
    moreBelow_->show();
    PlaceMoreBelow();
  }
  hexShownEnd_ = hex.EndRow();
  // The selection is given up as soon as either of its ends has been dropped, rather than being
  // cut to what is left.
  if (hexSelected_ && (hexAnchor_ < hex.FirstRow() || hexCaret_ < hex.FirstRow())) hexSelected_ = false;
  UpdateMoreBelow();
}

// Takes rows from from up to but not including to, unlike UpdateLines, whose to is included. With
// the top at 100, rows 110 to 112 invalidate view rows 10 and 11.
void TConsoleView::UpdateHexRows(uint64_t from, uint64_t to) {
  const auto page = static_cast<uint64_t>(PageRows());
  if (to <= hexTop_ || from > hexTop_ + page) return;
  const uint64_t first = std::max(from, hexTop_) - hexTop_;
  // to is greater than hexTop_ here, so subtracting 1 cannot wrap. Adding a page takes in the row
  // partly shown at the bottom.
  const uint64_t last = std::min(to - 1, hexTop_ + page) - hexTop_;
  viewport()->update(QRect(0, static_cast<int>(first) * rowHeight_, viewport()->width(),
                           static_cast<int>(last - first + 1) * rowHeight_));
}

uint64_t TConsoleView::HexRowAt(QPoint at) const {
  const THexStore& hex = model_.Hex();
  const auto row = static_cast<int64_t>(std::floor(static_cast<double>(at.y()) / rowHeight_));
  // With no rows at all the clamp's ends are both the first row, so its bounds stay in order.
  const int64_t last = hex.RowCount() > 0 ? static_cast<int64_t>(hex.EndRow()) - 1 : static_cast<int64_t>(hex.FirstRow());
  return static_cast<uint64_t>(std::clamp<int64_t>(static_cast<int64_t>(hexTop_) + row, static_cast<int64_t>(hex.FirstRow()), last));
}

QPoint TConsoleView::PointOfHexRow(uint64_t row) const {
  return QPoint(kMargin, static_cast<int>(static_cast<int64_t>(row) - static_cast<int64_t>(hexTop_)) * rowHeight_ + rowHeight_ / 2);
}

void TConsoleView::SelectHexRows(uint64_t anchor, uint64_t caret) {
  const THexStore& hex = model_.Hex();
  // Without rows, EndRow() - 1 could fall below the first row and the clamp would have no valid
  // range.
  if (hex.RowCount() == 0) return;
  const auto clamp = [&](uint64_t row) { return std::clamp(row, hex.FirstRow(), hex.EndRow() - 1); };
  if (hexSelected_) UpdateHexRows(HexSelFirst(), HexSelLast() + 1);
  hexAnchor_ = clamp(anchor);
  hexCaret_ = clamp(caret);
  hexSelected_ = true;
  UpdateHexRows(HexSelFirst(), HexSelLast() + 1);
  const auto page = static_cast<uint64_t>(PageRows());
  QScrollBar* down = verticalScrollBar();
  // The selection moves the view just far enough to show the caret's row: above, to the top;
  // below, to the last whole row.
  if (hexCaret_ < hexTop_) down->setValue(static_cast<int>(hexCaret_ - hex.FirstRow()));
  else if (hexCaret_ >= hexTop_ + page) down->setValue(static_cast<int>(hexCaret_ + 1 - page - hex.FirstRow()));
}

// Both ends are included, as HexSelFirst and HexSelLast give them; rows already dropped or not yet
// there are left out.
QString TConsoleView::HexRowsText(uint64_t from, uint64_t to) const {
  const THexStore& hex = model_.Hex();
  std::string text;
  for (uint64_t row = std::max(from, hex.FirstRow()); row <= to && row < hex.EndRow(); ++row)
    text += THexStore::RowText(hex.Row(row)) + '\n';
  return QString::fromStdString(text);
}

TConsoleModel::TFound TConsoleView::FindHex(std::u32string_view what, TShownSearch how, bool down, bool fromSelected) {
  const THexStore& hex = model_.Hex();
  const auto count = static_cast<int64_t>(hex.RowCount());
  if (what.empty() || count == 0) return TConsoleModel::TFound::None;
  // With nothing selected the search starts just outside the rows, at -1 or count, so that the
  // first step lands on the first or last one.
  const int64_t from = hexSelected_ ? static_cast<int64_t>(hexCaret_ - hex.FirstRow()) : (down ? -1 : count);
  // k = 0 also tries the selected row. Running to count includes a full round, so a search that
  // starts behind the selected row comes back to it last.
  for (int64_t k = fromSelected && hexSelected_ ? 0 : 1; k <= count; ++k) {
    const int64_t pos = down ? from + k : from - k;
    // Adding count before the second remainder handles a negative pos: with 10 rows, going up 4
    // from row 2 gives -2, which becomes row 8 and is reported as Wrapped.
    const int64_t index = (pos % count + count) % count;
    const uint64_t row = hex.FirstRow() + static_cast<uint64_t>(index);
    const std::string text = THexStore::RowText(hex.Row(row));
    const std::u32string chars(text.begin(), text.end());
    if (TLineStore::MatchesIn(chars, what, how).empty()) continue;
    SelectHexRows(row, row);
    return pos < 0 || pos >= count ? TConsoleModel::TFound::Wrapped : TConsoleModel::TFound::Found;
  }
  return TConsoleModel::TFound::None;
}

void TConsoleView::PaintHexRow(QPainter& painter, uint64_t r, int y) {
  const THexRow row = model_.Hex().Row(r);
  const std::string text = THexStore::RowText(row);
  const int x0 = kMargin - static_cast<int>(leftColumn_) * cellWidth_;
  const auto cells = [&](size_t col, size_t count) {
    return QRect(x0 + static_cast<int>(col) * cellWidth_, y, static_cast<int>(count) * cellWidth_, rowHeight_);
  };
  const bool selected = hexSelected_ && HexSelFirst() <= r && r <= HexSelLast();
  QColor meta = palette().color(QPalette::PlaceholderText);
  // Sent bytes in blue, received ones in the text's own colour.
  QColor ink = row.Direction == TLineDirection::Sent ? QColor(kNamedColors[4]) : palette().color(QPalette::Text);
  if (selected) {
    painter.fillRect(QRect(0, y, viewport()->width(), rowHeight_), palette().color(QPalette::Highlight));
    // On the highlight both parts take its text colour, so the sent and received colours do not
    // show in a selected row.
    meta = ink = palette().color(QPalette::HighlightedText);
  }
  if (!highlight_.empty()) {
    const std::u32string chars(text.begin(), text.end());
    for (const uint32_t col : TLineStore::MatchesIn(chars, highlight_, highlightHow_))
      painter.fillRect(cells(col, highlight_.size()), QColor(0xff, 0xe0, 0x70));
  }
  painter.setFont(fonts_[0]);
  const auto draw = [&](size_t col, size_t count, const QColor& color) {
    // A row shorter than the column has nothing to draw there, and the count below is cut to the
    // characters that remain.
    if (col >= text.size()) return;
    painter.setPen(color);
    painter.drawText(QPointF(x0 + static_cast<qreal>(col) * cellWidth_, y + ascent_),
                     QString::fromLatin1(text.data() + col, static_cast<qsizetype>(std::min(count, text.size() - col))));
  };
  // The row is drawn in two pieces, so what stands in front of kWayColumn can have a quieter
  // colour than the rest.
  draw(0, THexStore::kWayColumn, meta);
  draw(THexStore::kWayColumn, text.size(), ink);
}

int TConsoleView::NormalFontPoints() const {
  const qreal points = font().pointSizeF() > 0 ? font().pointSizeF() : 10;
  return static_cast<int>(std::lround(points));
}

// The size in use now, worked out with the same default of 10 and floor of 4 as in TakeFont.
int TConsoleView::FontPoints() const {
  const qreal points = font().pointSizeF() > 0 ? font().pointSizeF() : 10;
  return static_cast<int>(std::lround(std::max<qreal>(4, points + zoom_)));
}

void TConsoleView::SetFontPoints(int points) {
  const int steps = points - NormalFontPoints() - zoom_;
  // Zoom reads 0 as a reset, so a size already in use must not be passed on. With a 10-point font
  // at zoom 2, asking for 15 gives 15 - 10 - 2 = 3 steps, which Zoom still holds within its
  // limits.
  if (steps != 0) Zoom(steps);
}

}  // namespace marlix
