#pragma once
// How the console shows its bytes, without any window toolkit: one display character per byte,
// except that the LF of a CR LF pair shows as nothing, so that CR LF, a lone CR and a lone LF
// are each one line break. Bytes are Latin-1; control bytes that have no glyph show as their
// control pictures (U+2401 for 1, ...), so that nothing the board sends is invisible.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console_model.h"

namespace marlix {

/** The display character of a line break. */
constexpr char16_t kDisplayBreak = u'\n';

/** The display of bytes; before is the byte in front of them in the text (0 for none). */
std::u16string DisplayText(std::string_view bytes, char before = 0);
/** The display position of byte position pos of the text. */
size_t DisplayPos(std::string_view text, size_t pos);
/** The byte position of a display position: behind any byte that shows as nothing. */
size_t BytePos(std::string_view text, size_t displayPos);
/** The bytes as plain text for the clipboard: Latin-1, every line break as one LF. */
std::string PlainText(std::string_view bytes);
/** Plain text from the clipboard as console bytes: every line break (CR LF, CR or LF) as CR LF. */
std::string ConsoleBytes(std::string_view plain);

/** One edit of the display: characters [Start, End) are now Text. */
struct TDisplayEdit {
  size_t Start = 0;
  size_t End = 0;
  std::u16string Text;
};

/**
 * Follows the console text change by change and turns each change of bytes into the edit of
 * the display that it makes. Since the LF of a pair shows as nothing, a change can alter how the
 * byte behind it shows; the edit covers that byte too.
 *
 * It counts the bytes that show as nothing, so a position is mapped by walking from whichever
 * end of the text is nearer: positions near the end, where the console's work is, cost the
 * same however long the text is.
 */
class TConsoleDisplay {
 public:
  /** The edit of the display for a change of the text; the text becomes the changed one. */
  TDisplayEdit Apply(const TConsoleChange& change);
  const std::string& Text() const { return text_; }
  /** The number of display characters of the text. */
  size_t DisplayLength() const { return text_.size() - hidden_; }
  /** DisplayPos and BytePos on the followed text. */
  size_t DisplayPosOf(size_t pos) const;
  size_t BytePosOf(size_t displayPos) const;

 private:
  std::string text_;
  size_t hidden_ = 0;  // bytes of text_ that show as nothing
};

}  // namespace marlix
