/*
 * Lays a line of values out on rows and paints them itself. RowsAt does the breaking for the
 * height, the fit check and the painting alike, always with the label's current font, so the
 * height asked for matches the rows drawn at that width.
 */
#include "strip_label.h"

#include <QPainter>
#include <QRegularExpression>

namespace marlix {

TStripLabel::TStripLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QStringList TStripLabel::RowsAt(int width) const {
  static const QRegularExpression kBetweenValues(QStringLiteral(" {2,}"));
  const QStringList values = text().split(kBetweenValues, Qt::SkipEmptyParts);
  const QFontMetrics metrics(font());
  const QString gap = QStringLiteral("  ");
  QStringList rows;
  QString row;
  for (const QString& value : values) {
    const QString longer = row.isEmpty() ? value : row + gap + value;
    // An empty row takes its value whatever the width, so an oversized value gets its own row and
    // no blank row precedes it.
    if (!row.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      rows << row;
      row = value;
    } else {
      row = longer;
    }
  }
  if (!row.isEmpty()) rows << row;
  return rows;
}

bool TStripLabel::ShowsAllOfIt() const {
  const QFontMetrics metrics(font());
  const QStringList rows = Rows();
  for (const QString& row : rows)
    if (metrics.horizontalAdvance(row) > width()) return false;
  return static_cast<int>(rows.size()) * metrics.lineSpacing() <= height();
}

int TStripLabel::heightForWidth(int width) const {
  return std::max<int>(1, static_cast<int>(RowsAt(width).size())) * QFontMetrics(font()).lineSpacing();
}

void TStripLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics metrics(font());
  // drawText takes the baseline, so the first row sits one ascent below the top edge.
  int y = metrics.ascent();
  for (const QString& row : Rows()) {
    painter.drawText(0, y, row);
    y += metrics.lineSpacing();
  }
}

}  // namespace marlix
