#pragma once
// Pasting to the board: the clipboard's text as the bytes typing it would send (TLineSender
// hands them to the line). Toolkit-free.

#include <string>
#include <string_view>


namespace marlix {

/**
 * Clipboard text (UTF-16) as the bytes typing it would send: every line break (CR LF, a lone
 * CR, a lone LF, the Unicode line and paragraph separators) as one CR, Tab as 9, every other
 * Latin-1 character as its byte. What cannot be typed is left out, as typing leaves it: other
 * control characters, DEL, and characters beyond Latin-1.
 */
std::string PasteBytes(std::u16string_view text);

/** The paste's bytes with every line break (the CR that PasteBytes makes of it) as lineEnd. */
std::string WithLineEnds(std::string_view pasted, std::string_view lineEnd);

}  // namespace marlix
