#pragma once
// The console's text as the bytes that came, and the lines they make on the screen, without any
// window toolkit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_decoder.h"

namespace marlix {

/** A cell of the screen: a line (numbered from the first ever shown, so that trimming the
    start leaves the numbers of the lines that stay) and a column. */
struct TCellPos {
  uint64_t Line = 0;
  uint32_t Column = 0;
  auto operator<=>(const TCellPos&) const = default;
};

/** How a search of the shown text matches. */
struct TShownSearch {
  bool MatchCase = false;
  bool WholeWord = false;
};

/**
 * The bytes of the console and the lines they show as. The bytes are kept once, as they came;
 * each line is only where it starts in them, its style there, its width in cells, its time and
 * whether its cells are its bytes ("plain"), so that the memory grows with the text by a few
 * bytes a line. A line's cells are decoded again from its bytes when asked for (the view keeps
 * those it shows); the last line is kept decoded as it grows.
 *
 * Text added at the end is decoded once, as it comes; any other change decodes again from the
 * line it starts in, and trimming the start keeps the lines behind the cut as they were (the
 * line that the cut runs through starts at the cut, in the style that held there).
 */
class TLineStore {
 public:
  explicit TLineStore(TCharset charset = TCharset::Utf8);

  const std::string& Text() const { return text_; }
  /** Bytes [start, end) of the text are now bytes. */
  void Replace(size_t start, size_t end, std::string_view bytes);
  /** Drops the first bytes of the text to make room: the lines behind the cut stay as they
      were, and the line it runs through starts at it in the style that held there. */
  void Trim(size_t bytes);
  /** Reserves room for a text of this many bytes (memory is only used as the text grows). */
  void Reserve(size_t bytes) { text_.reserve(bytes); }

  TCharset Charset() const { return charset_; }
  /** Decodes the whole text again in the other charset. */
  void SetCharset(TCharset charset);
  /** What gives the local time of day in milliseconds, asked once a change for the time the
      lines it starts came at; none gives 0. */
  void SetClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }

  uint64_t FirstLine() const { return first_; }
  /** One past the last line; there is always at least one line (the one being written). */
  uint64_t EndLine() const { return first_ + lines_.size(); }
  uint64_t LastLine() const { return EndLine() - 1; }
  size_t LineCount() const { return lines_.size(); }
  /** The line that the last new screen (ESC [ 2J and the like) started on. */
  uint64_t ScreenTop() const { return std::max(screenTop_, first_); }

  /** Where a line starts in the text, and where the next one starts (or the text's end). */
  size_t LineStart(uint64_t line) const;
  size_t LineEnd(uint64_t line) const;
  /** The end of what the line shows: before its line break. */
  size_t ContentEnd(uint64_t line) const;
  uint32_t Cells(uint64_t line) const;
  /** Whether the line goes on in the next one without a line break (it was too long). */
  bool Wrapped(uint64_t line) const;
  /** The local time of day, in milliseconds, at which the line's first byte came. */
  uint32_t TimeMs(uint64_t line) const;
  /** The widest line, in cells. */
  uint32_t Widest() const;
  /** Cells in all lines, with one for each line break between them. */
  size_t ShownLength() const;

  /** The decoded line, with the byte offset of each cell when asked for. */
  TScreenLine Line(uint64_t line, bool withBytes = false) const;
  /** Only the characters of the line (its bytes as they are, for a plain line). */
  std::u32string Chars(uint64_t line) const;
  /** The text of lines [from, to) in UTF-8 with a LF between lines, without a break after a
      wrapped line; from and to columns cut the first and the last. */
  std::string ShownText(TCellPos from, TCellPos to) const;

  /** What bytes [start, end) of the text show as on their own, in UTF-8 with a LF for each
      line break (the text to copy for a selection of them). */
  std::string TextOf(size_t start, size_t end) const;

  /** The line that holds the byte at pos (the last line for the text's end). */
  uint64_t LineOf(size_t pos) const;
  /** Where the cursor stood on the screen when the byte at pos came (for the text's end, where
      it stands now). */
  TCellPos CellOf(size_t pos) const;
  /** The text position that shows at a cell: the first byte of the character that wrote it, or
      the line's ContentEnd for a column behind its last cell. */
  size_t PosOf(TCellPos cell) const;
  /** The text position behind the character that wrote a cell (its line's ContentEnd for a
      column behind its last cell). */
  size_t EndPosOf(TCellPos cell) const;

  /**
   * The first match of what in the shown text at or behind from (down), or before from (up),
   * within one line; none when there is none. Whole words are bounded by characters that are
   * not letters, digits or '_'.
   */
  std::optional<TCellPos> Find(std::u32string_view what, TShownSearch how, TCellPos from, bool down) const;
  /** The columns where matches of what start in the characters of one line. */
  static std::vector<uint32_t> MatchesIn(std::u32string_view chars, std::u32string_view what, TShownSearch how);

 private:
  struct TLineEntry {
    uint64_t Start = 0;  // counted from the first byte ever, so a trim does not move it
    uint32_t Fg = 0, Bg = 0;
    uint32_t TimeMs = kNoTime;
    uint16_t Cells = 0;
    uint8_t StyleFlags = 0;
    uint8_t Flags = 0;
  };
  static constexpr uint32_t kNoTime = 0xFFFFFFFF;
  static constexpr uint8_t kPlain = 1;
  static constexpr uint8_t kWrapped = 2;
  static constexpr uint8_t kAfterCr = 4;

  static TCellStyle StyleOf(const TLineEntry& e) { return TCellStyle{e.Fg, e.Bg, e.StyleFlags}; }
  const TLineEntry& Entry(uint64_t line) const { return lines_[static_cast<size_t>(line - first_)]; }
  size_t IndexOf(size_t pos) const;
  /** Decodes the text from pos on into the last line and those it makes. */
  void Decode(size_t pos, uint32_t now, const std::vector<uint32_t>& times = {});
  void NewLine(size_t pos, TCellStyle style, bool afterCr, uint32_t time);
  /** Decodes a line that is not the last one from its start, up to before pos when given. */
  TTerminalDecoder DecodeLine(uint64_t line, bool withBytes, size_t upTo = std::string::npos) const;
  /** Decodes a whole line into d, reusing what d holds. */
  void DecodeInto(TTerminalDecoder& d, uint64_t line) const;
  /** The last line as it shows: the bytes of a UTF-8 sequence not yet whole show too. */
  TTerminalDecoder ShownTail() const;

  std::string text_;
  TCharset charset_;
  std::vector<TLineEntry> lines_;
  uint64_t first_ = 0;     // the number of lines_[0]
  uint64_t removed_ = 0;   // bytes trimmed from the start so far
  uint64_t screenTop_ = 0;
  TTerminalDecoder tail_;  // the last line, as decoded so far
  std::function<uint32_t()> clock_;
  mutable uint32_t widest_ = 0;
  mutable bool widestKnown_ = true;
};

}  // namespace marlix
