#pragma once
// The console view's own text layout and scroll bar style, which keep its repaints to what
// changed.

#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextDocument>

namespace marlix {

/**
 * The console's text layout. The plain text layout repaints the whole viewport for any change
 * that adds more than one line; text added at the end, however many lines it brings, is told
 * here as the lines it changed: the last line it ran into and the new ones.
 */
class TConsoleLayout : public QPlainTextDocumentLayout {
 public:
  explicit TConsoleLayout(QTextDocument* document) : QPlainTextDocumentLayout(document), blocks_(document->blockCount()) {}

 protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override {
    QTextDocument* text = document();
    const int blocks = text->blockCount();
    const bool addedAtEnd = charsRemoved == 0 && charsAdded > 0 && from + charsAdded == text->characterCount() - 1;
    const int blocksBefore = blocks_;
    const bool addedLines = blocks > blocksBefore;
    blocks_ = blocks;
    if (!addedAtEnd || !addedLines) {
      QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
      return;
    }
    {
      const QSignalBlocker quiet(this);
      QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }
    emit documentSizeChanged(documentSize());
    // Lines told one by one are laid out at once, seen or not: past a tall screenful the
    // whole viewport is new in any case, and is repainted from the lines it shows.
    if (blocks - blocksBefore > kMaxLinesTold) {
      emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
      return;
    }
    for (QTextBlock block = text->findBlock(from); block.isValid(); block = block.next()) emit updateBlock(block);
  }

 private:
  static constexpr int kMaxLinesTold = 128;
  int blocks_;  // the document's lines as of the last change
};

/**
 * The console's scroll bars, flat: solid fills only. The console's bars change with every line
 * that arrives, and the desktop style's gradients and long lines, painted in parallel pieces
 * on a pool of threads, cost more than the text they scroll.
 */
class TConsoleScrollStyle : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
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
    if (!(bar->state & State_Enabled) || bar->minimum == bar->maximum) return;
    const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget).adjusted(3, 3, -3, -3);
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) != 0;
    const bool pressed = active && (bar->state & State_Sunken);
    QColor color = pal.color(QPalette::Mid);
    if (pressed) color = pal.color(QPalette::Dark);
    else if (active && (bar->state & State_MouseOver)) color = color.darker(115);
    if (handle.isValid()) painter->fillRect(handle, color);
    for (const SubControl arrow : {SC_ScrollBarSubLine, SC_ScrollBarAddLine}) {
      const QRect area = subControlRect(CC_ScrollBar, bar, arrow, widget);
      if (!area.isValid()) continue;
      QStyleOption indicator(*bar);
      indicator.rect = area.adjusted(2, 2, -2, -2);
      const bool back = arrow == SC_ScrollBarSubLine;
      const PrimitiveElement element = vertical ? (back ? PE_IndicatorArrowUp : PE_IndicatorArrowDown)
                                                : (back ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight);
      QProxyStyle::drawPrimitive(element, &indicator, painter, widget);
    }
  }
};

}  // namespace marlix
