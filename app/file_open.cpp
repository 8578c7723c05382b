#include "file_open.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <algorithm>
#include <string>

#include "desktop_services.h"
#include "qt_desktop.h"

namespace marlix {

bool RunFileOpenDialog(QWidget* owner, std::array<char, 80>& buffer) {
  const QString pattern = QString::fromLocal8Bit(buffer.data());
  QFileDialog dialog(owner, QObject::tr("File Open"), QDir::currentPath());
  dialog.setObjectName(QStringLiteral("FileOpenDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QString upper = pattern.toUpper();
  dialog.setNameFilters({pattern == upper ? pattern : pattern + QLatin1Char(' ') + upper, QObject::tr("All files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QByteArray path = QFile::encodeName(dialog.selectedFiles().constFirst());
  if (path.size() >= static_cast<qsizetype>(buffer.size())) {
    Desktop().MessageBox(HandleOf(owner),
                         "The file name is longer than " + std::to_string(buffer.size() - 1) +
                             " characters:\n" + path.toStdString(),
                         "File Error", kMbIconExclamation);
    return false;
  }
  std::copy(path.begin(), path.end(), buffer.begin());
  buffer[static_cast<size_t>(path.size())] = '\0';
  return true;
}

}  // namespace marlix
