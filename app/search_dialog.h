#pragma once
// The Find and Replace dialogs of the console: modeless, so the console goes on showing what
// the board sends while one is open.

#include <QDialog>
#include <string>
#include <vector>

#include "console_model.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace marlix {

/** What was asked for last, so that Find Next can repeat it. */
struct TSearchRequest {
  std::string What;  // Latin-1 bytes, as the console holds them
  std::string With;
  TSearchOptions Options;
};

/**
 * The search text, Match case and the direction; the Replace form adds the replacement and the
 * Replace and Replace All buttons. The dialog only asks: the window carries out each request on
 * the console model.
 */
class TSearchDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { Find, Replace };

  TSearchDialog(Mode mode, QWidget* parent);

  /** Fills the fields from an earlier request and selects the search text. */
  void Preset(const TSearchRequest& request);
  /** The request as the fields stand. */
  TSearchRequest Request() const;

 signals:
  void FindNextRequested();
  void ReplaceRequested();
  void ReplaceAllRequested();

 private:
  void UpdateButtons();

  QLineEdit* what_ = nullptr;
  QLineEdit* with_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QRadioButton* up_ = nullptr;
  QRadioButton* down_ = nullptr;
  // Find Next, and in the Replace form Replace and Replace All: usable once there is a text.
  std::vector<QPushButton*> searchButtons_;
};

}  // namespace marlix
