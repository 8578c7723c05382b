/*
 * Maps a line end to the bytes it sends and to its spelling in the configuration, and reads both
 * console settings from the table. TerminalKeysOf starts from the defaults and overwrites a field
 * only for a value it recognises, so a bad value adds a message and changes nothing else.
 */
#include "line_ends.h"

#include <algorithm>
#include <cctype>

#include "ini_table.h"

namespace marlix {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char above 0x7F can have.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string_view LineEndBytes(TLineEnd end) {
  switch (end) {
    case TLineEnd::CrLf: return "\r\n";
    case TLineEnd::Lf: return "\n";
    case TLineEnd::Cr: break;
  }
  return "\r";
}

std::string_view LineEndValue(TLineEnd end) {
  switch (end) {
    case TLineEnd::CrLf: return "crlf";
    case TLineEnd::Lf: return "lf";
    case TLineEnd::Cr: break;
  }
  return "cr";
}

TTerminalKeys TerminalKeysOf(const TIniTable& table) {
  TTerminalKeys keys;
  // Puts a line break between messages only, so two bad values give two lines with none left over
  // at the end.
  const auto tell = [&keys](const std::string& text) {
    if (!keys.Message.empty()) keys.Message += "\n";
    keys.Message += text;
  };
  // The table answers kBadValue for a key it does not hold.
  if (const std::string_view value = table.Lookup("LineEnd"); value != kBadValue) {
    // Only the comparison uses the lowered copy: "CrLf" is accepted, and a message quotes the
    // value as it was written.
    const std::string v = Lower(value);
    if (v == "cr") keys.LineEnd = TLineEnd::Cr;
    else if (v == "crlf") keys.LineEnd = TLineEnd::CrLf;
    else if (v == "lf") keys.LineEnd = TLineEnd::Lf;
    else tell("LineEnd=" + std::string(value) + " is not one of cr, crlf, lf: Enter sends CR");
  }
  if (const std::string_view value = table.Lookup("LocalEcho"); value != kBadValue) {
    const std::string v = Lower(value);
    if (v == "on" || v == "1" || v == "yes" || v == "true") keys.LocalEcho = true;
    else if (v == "off" || v == "0" || v == "no" || v == "false") keys.LocalEcho = false;
    else tell("LocalEcho=" + std::string(value) + " is not on or off: the board's echo is shown");
  }
  return keys;
}

}  // namespace marlix
