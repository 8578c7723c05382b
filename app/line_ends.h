#pragma once
// What Enter sends and whether the console shows what is sent itself, as the configuration
// keeps them (the LineEnd and LocalEcho keys). Toolkit-free.

#include <cstdint>
#include <string>
#include <string_view>

namespace marlix {

class TIniTable;

/** What Enter (and every line break of a paste) sends: CR, as ever; CR LF or LF for boards
    that want them. */
enum class TLineEnd : uint8_t { Cr, CrLf, Lf };

/** The bytes a line end sends. */
std::string_view LineEndBytes(TLineEnd end);
/** The value the configuration writes for it: "cr", "crlf", "lf". */
std::string_view LineEndValue(TLineEnd end);

/** The console's line end and echo as the configuration sets them, and what to tell the user
    about a value that was not taken (empty when every value was, or the keys are not there). */
struct TTerminalKeys {
  TLineEnd LineEnd = TLineEnd::Cr;
  bool LocalEcho = false;  // the console shows what is sent; no echo of it is dropped
  std::string Message;
};

/**
 * Reads LineEnd (cr, crlf or lf, in any case) and LocalEcho (on or off; 1, 0, yes, no, true and
 * false as well). Absent keys keep CR and the board's echo. A value that is none of these keeps
 * the default and is named in Message: "LineEnd=cr+lf is not one of cr, crlf, lf: Enter sends
 * CR", "LocalEcho=maybe is not on or off: the board's echo is shown".
 */
TTerminalKeys TerminalKeysOf(const TIniTable& table);

}  // namespace marlix
