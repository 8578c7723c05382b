#include "example_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "ini_table.h"

namespace marlix {
namespace {

const QString kExamples = QStringLiteral(":/examples");
const QString kSubFolder = QStringLiteral("marlix-example");

QByteArray ExampleBytes(const QString& name) {
  QFile file(kExamples + QLatin1Char('/') + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool HoldsAny(const QDir& dir, const QStringList& names) {
  for (const QString& name : names)
    if (QFileInfo::exists(dir.filePath(name)) || QFileInfo(dir.filePath(name)).isSymLink()) return true;
  return false;
}

// Writes bytes as a new file: one that appeared meanwhile by the same name is never replaced.
QString WriteNew(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path + QStringLiteral(": ") + file.errorString();
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString why = path + QStringLiteral(": ") + file.errorString();
    file.close();
    file.remove();
    return why;
  }
  return {};
}

}  // namespace

QStringList ExampleFileNames() {
  QStringList names = QDir(kExamples).entryList(QDir::Files, QDir::Name);
  return names;
}

std::string ExampleIniText(const QString& installedDir) {
  const QByteArray text = ExampleBytes(QStringLiteral("MRLXDEV.INI"));
  QByteArray out;
  // Only a file name at the start of an AppNFILE value; what follows it on the line stays.
  static const QRegularExpression appFile(QStringLiteral("^(App([1-9]|10)FILE=)([^ \\t;\\[\\r\\n]+)"));
  for (const QByteArray& line : text.split('\n')) {
    const QRegularExpressionMatch match = appFile.match(QString::fromLatin1(line));
    const QString installed = match.hasMatch() ? QDir(installedDir).filePath(match.captured(3)) : QString();
    // A path longer than the table keeps of a value would name another file: the name stays.
    if (!installedDir.isEmpty() && match.hasMatch() && QFileInfo(installed).isFile() &&
        installed.toLocal8Bit().size() <= TIniTable::kMaxValue)
      out += match.captured(1).toLatin1() + installed.toLocal8Bit() + line.mid(match.capturedEnd(3));
    else
      out += line;
    out += '\n';
  }
  out.chop(1);  // the split gave one piece more than there were line ends
  return out.toStdString();
}

TExampleCopy CopyExampleSession(const QString& dir) {
  TExampleCopy copy;
  const QStringList names = ExampleFileNames();
  QDir target(dir);
  if (!target.exists()) {
    copy.Error = dir + QStringLiteral(" is not a folder");
    return copy;
  }
  if (HoldsAny(target, names)) {
    copy.InSubFolder = true;
    QString sub = kSubFolder;
    for (int n = 2; !target.mkdir(sub); ++n) {
      if (!QFileInfo::exists(target.filePath(sub)) || n > 999) {
        copy.Error = target.filePath(sub) + QStringLiteral(": the folder cannot be made");
        return copy;
      }
      sub = kSubFolder + QLatin1Char('-') + QString::number(n);
    }
    target.setPath(target.filePath(sub));
  }
  QStringList made;
  for (const QString& name : names) {
    const QString path = target.filePath(name);
    const QString why = WriteNew(path, ExampleBytes(name));
    if (!why.isEmpty()) {
      for (const QString& done : made) QFile::remove(done);
      if (copy.InSubFolder) QDir().rmdir(target.path());
      copy.Error = why;
      return copy;
    }
    made << path;
  }
  copy.Folder = target.path();
  return copy;
}

}  // namespace marlix
