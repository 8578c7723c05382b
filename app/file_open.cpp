/*
 * Turns the caller's fixed buffer from a file pattern into the chosen path. The pattern is read
 * out before the chooser runs, and the buffer is written only once the path is known to fit, so a
 * cancel or an overlong path returns false with the pattern still in place.
 */
#include "file_open.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <string>

#include "desktop_services.h"
#include "file_chooser.h"
#include "qt_desktop.h"

namespace marlix {

bool RunFileOpenDialog(QWidget* owner, TFileChooser& chooser, std::array<char, 80>& buffer) {
  const QString pattern = QString::fromLocal8Bit(buffer.data());
  const QString upper = pattern.toUpper();
  TFileQuestion question;
  question.Title = QObject::tr("File Open");
  question.Start = QDir::currentPath();
  question.Name = QStringLiteral("FileOpenDialog");
  // A lower-case pattern is offered in both cases, "*.obj" as "*.obj *.OBJ"; one already in upper
  // case is not doubled.
  question.Filters = {pattern == upper ? pattern : pattern + QLatin1Char(' ') + upper, QObject::tr("All files (*)")};
  const std::optional<TChosenFile> chosen = chooser.ChooseOpen(owner, question);
  if (!chosen) return false;
  const QByteArray path = QFile::encodeName(chosen->Path);
  // The closing NUL needs a byte as well: 79 encoded bytes fit, 80 do not.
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
