#pragma once
// Texts between the core and the widgets. The core's texts are bytes; the board, the console
// and the templates speak single bytes (Latin-1), the system's messages normally UTF-8.

#include <QString>
#include <string>
#include <string_view>

namespace marlix {

/** Single bytes for a widget, each byte the character of the same code. */
QString FromLatin1(std::string_view bytes);

/** A widget's text as single bytes: characters beyond Latin-1 become '?'. */
std::string Latin1Of(const QString& text);

/** A text of the core (bytes, normally UTF-8) for a widget; bytes that are not UTF-8 are Latin-1. */
QString TextOf(const std::string& bytes);

}  // namespace marlix
