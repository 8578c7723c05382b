/*
 * Asks for a path with a modal Qt file dialog and turns the answer into an optional result, empty
 * on cancel. Opening and saving share one helper that differs only by accept mode, while choosing
 * a folder sets up its own dialog without name filters.
 */
#include "file_chooser.h"

#include <QFileDialog>
#include <algorithm>

namespace marlix {
namespace {

std::optional<TChosenFile> Ask(QWidget* owner, const TFileQuestion& question, QFileDialog::AcceptMode mode) {
  // A start that names a file opens in its folder with the name filled in.
  QFileDialog dialog(owner, question.Title, question.Start);
  dialog.setObjectName(question.Name);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  if (mode == QFileDialog::AcceptOpen) {
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setFileMode(QFileDialog::AnyFile);
    // The option is the negative of the question's flag: ConfirmReplace false turns the prompt
    // off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !question.ConfirmReplace);
  }
  dialog.setNameFilters(question.Filters);
  // The emptiness test also protects constFirst below, which needs a non-empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // indexOf gives -1 when the selected filter is not in the list, as with no filters; the clamp
  // makes that 0, the same as the first filter.
  const int filter = static_cast<int>(question.Filters.indexOf(dialog.selectedNameFilter()));
  return TChosenFile{dialog.selectedFiles().constFirst(), std::max(filter, 0)};
}

}  // namespace

std::optional<TChosenFile> TQtFileChooser::ChooseFolder(QWidget* owner, const TFileQuestion& question) {
  QFileDialog dialog(owner, question.Title, question.Start);
  dialog.setObjectName(question.Name);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return TChosenFile{dialog.selectedFiles().constFirst(), 0};
}

std::optional<TChosenFile> TQtFileChooser::ChooseOpen(QWidget* owner, const TFileQuestion& question) {
  return Ask(owner, question, QFileDialog::AcceptOpen);
}

std::optional<TChosenFile> TQtFileChooser::ChooseSave(QWidget* owner, const TFileQuestion& question) {
  return Ask(owner, question, QFileDialog::AcceptSave);
}

}  // namespace marlix
