/*
 * Converts between byte strings and QString; TextOf tries UTF-8 before it takes the bytes as
 * Latin-1.
 */
#include "qt_text.h"

#include <QStringDecoder>

namespace marlix {

QString FromLatin1(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Latin1Of(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (const QChar ch : text) out.push_back(ch.unicode() <= 0xFF ? static_cast<char>(ch.unicode()) : '?');
  return out;
}

QString TextOf(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // One malformed sequence sends the whole text to Latin-1: "\xE9t" shows as "ét", not with a
  // replacement character.
  if (utf8.hasError()) text = FromLatin1(bytes);
  return text;
}

}  // namespace marlix
