#pragma once
// A line of the measurement strip that is never cut: its values, separated by two blanks, are
// laid out on as many rows as its width needs, breaking only between values.

#include <QLabel>
#include <QStringList>

namespace marlix {

/**
 * A label whose text() is the whole line as given (so it reads as one line of values) and whose
 * painting puts the values on rows: a value (the text between two runs of two or more blanks)
 * is never broken, and a row holds as many values as fit its width, so every value is shown
 * whole as long as the label has the rows. The rows come from Rows(); the label asks for the
 * height of its rows at its width (heightForWidth).
 */
class TStripLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TStripLabel(QWidget* parent);

  /** The rows the text takes at a width in pixels, in the label's font. A single value wider
      than the width takes a row of its own (and is then the one thing that can be cut). */
  QStringList RowsAt(int width) const;
  /** The rows at the label's own width. */
  QStringList Rows() const { return RowsAt(width()); }
  /** Whether every row fits the label's width and all rows fit its height. */
  bool ShowsAllOfIt() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace marlix
