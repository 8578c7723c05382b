#pragma once
// The console's find bar: what to look for in the text as it shows, and how.

#include <QWidget>
#include <string>

#include "line_store.h"

class QCheckBox;
class QLineEdit;

namespace marlix {

/**
 * A bar under the console: the text to find, Match case and Whole word, and buttons for the
 * next and the previous match. Enter finds the next, Shift+Enter the previous, Esc closes the
 * bar. Every change of the text or the options is told (Changed), so that the matches shown
 * follow what is typed.
 */
class TFindBar : public QWidget {
  Q_OBJECT

 public:
  explicit TFindBar(QWidget* parent);

  std::u32string What() const;
  TShownSearch How() const;
  /** Shows the bar with the text to find (all of it selected) and the focus in it. */
  void Open(const QString& what);

 signals:
  void FindRequested(bool down);
  void Changed();
  void CloseRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* what_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
};

}  // namespace marlix
