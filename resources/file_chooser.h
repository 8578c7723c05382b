#pragma once
// Choosing a file: the program asks through TFileChooser, the Qt program answers with the file
// dialog (TQtFileChooser), and a test answers without any window.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace marlix {

/** What a file dialog asks. */
struct TFileQuestion {
  QString Title;        // the dialog's caption
  QString Start;        // the folder it opens in, or a file name it suggests there
  QStringList Filters;  // its name filters, "Text (*)"; the first is selected to begin with
  QString Name;         // the dialog's object name, for finding it among the windows
  /** For a file to write: an existing one is confirmed before it is replaced. False where an
      existing file is added to, never replaced. */
  bool ConfirmReplace = true;
};

/** The file chosen: its path, and the index in TFileQuestion::Filters of the filter it was
    chosen under. */
struct TChosenFile {
  QString Path;
  int Filter = 0;
};

/**
 * Asks the user for a file. Each call returns once the user has chosen, with the file, or with
 * none when the user cancelled; owner is the window the question is modal over.
 */
class TFileChooser {
 public:
  virtual ~TFileChooser() = default;
  /** A file that exists, to read. */
  virtual std::optional<TChosenFile> ChooseOpen(QWidget* owner, const TFileQuestion& question) = 0;
  /** A file to write, which may exist or not. */
  virtual std::optional<TChosenFile> ChooseSave(QWidget* owner, const TFileQuestion& question) = 0;
  /** A folder that exists (its path in TChosenFile::Path); the filters are not used. */
  virtual std::optional<TChosenFile> ChooseFolder(QWidget* owner, const TFileQuestion& question) = 0;
};

/** The Qt file dialog, modal over its owner, the same on every desktop (never the desktop's
    own dialog). */
class TQtFileChooser : public TFileChooser {
 public:
  std::optional<TChosenFile> ChooseOpen(QWidget* owner, const TFileQuestion& question) override;
  std::optional<TChosenFile> ChooseSave(QWidget* owner, const TFileQuestion& question) override;
  std::optional<TChosenFile> ChooseFolder(QWidget* owner, const TFileQuestion& question) override;
};

/**
 * The chooser a window asks through and hands to what it opens: the file dialog, unless another
 * chooser (a test's) takes its place. What holds a reference to it follows every change.
 */
class TFileChooserSeat : public TFileChooser {
 public:
  /** chooser (not owned, kept alive while it may be asked) takes the file dialog's place;
      nullptr puts the file dialog back. */
  void Seat(TFileChooser* chooser) { chooser_ = chooser ? chooser : &fileDialog_; }
  std::optional<TChosenFile> ChooseOpen(QWidget* owner, const TFileQuestion& question) override {
    return chooser_->ChooseOpen(owner, question);
  }
  std::optional<TChosenFile> ChooseSave(QWidget* owner, const TFileQuestion& question) override {
    return chooser_->ChooseSave(owner, question);
  }
  std::optional<TChosenFile> ChooseFolder(QWidget* owner, const TFileQuestion& question) override {
    return chooser_->ChooseFolder(owner, question);
  }

 private:
  TQtFileChooser fileDialog_;
  TFileChooser* chooser_ = &fileDialog_;
};

}  // namespace marlix
