#pragma once
// The console's terminal decoding, without any window toolkit: bytes as the board sends them
// become lines of character cells with their styles.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

/** How bytes become characters. */
enum class TCharset : uint8_t {
  // UTF-8, with every byte that is not part of a valid sequence shown as its Latin-1 character,
  // and the terminal's control sequences (SGR colours, CR, erase) carried out.
  Utf8,
  // One Latin-1 character per byte, nothing carried out: CR LF, a lone CR and a lone LF are each
  // one line break, control bytes show as their control pictures, escape sequences as they came.
  Latin1,
};

/** Whether byte can stand at index (1 to 3) of a UTF-8 sequence that starts with lead. */
bool Utf8Continues(uint8_t lead, uint8_t byte, size_t index);

/**
 * The look of a cell. A colour is kDefaultColor, kIndexed | n for colour n of the 256 (0 to 15
 * the 16 named ones), or kRgb | 0xRRGGBB.
 */
struct TCellStyle {
  static constexpr uint32_t kDefaultColor = 0;
  static constexpr uint32_t kIndexed = 1u << 24;
  static constexpr uint32_t kRgb = 2u << 24;
  static constexpr uint8_t kBold = 1;
  static constexpr uint8_t kDim = 2;
  static constexpr uint8_t kItalic = 4;
  static constexpr uint8_t kUnderline = 8;
  static constexpr uint8_t kReverse = 16;
  // A control byte shown in caret notation (^C); drawn dim.
  static constexpr uint8_t kControl = 32;

  uint32_t Fg = kDefaultColor;
  uint32_t Bg = kDefaultColor;
  uint8_t Flags = 0;

  bool operator==(const TCellStyle&) const = default;
};

/**
 * One decoded line: a character and a style per cell. Bytes, when asked for, holds for every
 * cell the offset (from the line's first byte) of the first byte of the character that last
 * wrote it.
 */
struct TScreenLine {
  std::u32string Chars;
  std::vector<TCellStyle> Styles;
  std::vector<uint32_t> Bytes;
};

/**
 * Decodes a stream of bytes into lines, one line at a time. CR goes back to the line's start,
 * and what follows overwrites; LF ends the line (CR LF and LF CR are thus one line break each);
 * BS moves one cell left; TAB moves to the next multiple of 8. ESC [ ... m sets the style (bold,
 * dim, italic, underline, reverse, the 16 colours, 256 colours, 24-bit colours, reset); ESC [ K
 * erases in the line; ESC [ 2J, ESC [ 3J, ESC [ H and ESC c start a new screen. Every other
 * escape and control sequence is consumed; other C0 bytes and DEL show as ^X in the kControl
 * style. A sequence never runs across a line end: LF ends it too.
 *
 * A line longer than kMaxColumns goes on in the next line (Wrapped tells so), so no line grows
 * without bound.
 */
class TTerminalDecoder {
 public:
  static constexpr uint32_t kMaxColumns = 2048;
  static constexpr uint32_t kTabWidth = 8;

  explicit TTerminalDecoder(TCharset charset = TCharset::Utf8) : charset_(charset) {}

  TCharset Charset() const { return charset_; }
  /** Keeps, from now on, the byte offset of each cell (TScreenLine::Bytes). */
  void TrackBytes(bool on) { trackBytes_ = on; }
  /** Leaves, from now on, the cells' styles out (TScreenLine::Styles stays empty): for those who
      only read the characters. */
  void TrackStyles(bool on) { trackStyles_ = on; }

  /**
   * Starts a new, empty line in the given style, at column 0, outside any sequence. afterCr
   * tells that the byte in front of the line was a CR (in Latin-1 a LF behind it belongs to that
   * break).
   */
  void StartLine(TCellStyle style, bool afterCr = false);

  /**
   * Feeds bytes until the line ends or they are all taken; returns how many were taken. Byte
   * offsets count on from the bytes fed before since StartLine.
   */
  size_t Feed(std::string_view bytes);

  /** Whether the last Feed stopped because the line ended (then call StartLine). */
  bool LineEnded() const { return ended_; }
  /** Whether the line ended by being too long, going on in the next. */
  bool Wrapped() const { return wrapped_; }
  /** Whether a new screen was asked for by the last Feed (with the line ending, or at its start
      when the line was still empty). */
  bool NewScreen() const { return newScreen_; }
  /** Whether every byte of the line so far was printable ASCII shown in order, one cell each:
      the line's characters are then its bytes. */
  bool Plain() const { return plain_; }

  const TScreenLine& Line() const { return line_; }
  size_t Cells() const { return line_.Chars.size(); }
  uint32_t Column() const { return col_; }
  /** The style that text would get now (the one a line started next begins with). */
  TCellStyle Style() const { return style_; }
  /** Whether bytes of a sequence (escape or UTF-8) wait for the rest. */
  bool InSequence() const { return state_ != State::Ground || pending_ > 0; }
  /** Whether bytes of a UTF-8 sequence wait for the rest (they do not show until Flush). */
  bool PendingUtf8() const { return pending_ > 0; }

  /**
   * The end of the bytes: a UTF-8 sequence cut short shows its bytes. Decoding a whole line
   * that is not the last one ends with this, as its line end ended any sequence.
   */
  void Flush();

 private:
  enum class State : uint8_t { Ground, Esc, EscIntermediate, Csi, String, StringEsc };

  void Step(uint8_t byte, uint32_t at);
  void Ground(uint8_t byte, uint32_t at);
  void Latin1(uint8_t byte, uint32_t at);
  void Put(char32_t c, TCellStyle style, uint32_t at);
  void PutControl(uint8_t byte, uint32_t at);
  void PutC1(uint8_t byte, uint32_t at);
  void FlushUtf8();
  void EndLine(bool newScreen);
  void AskNewScreen();
  void CsiByte(uint8_t byte);
  void CsiDispatch(uint8_t final);
  void Sgr();
  void EraseInLine(int mode);

  TCharset charset_;
  bool trackBytes_ = false;
  bool trackStyles_ = true;
  TScreenLine line_;
  uint32_t col_ = 0;
  TCellStyle style_;
  uint32_t fed_ = 0;  // bytes fed since StartLine
  bool ended_ = false;
  bool wrapped_ = false;
  bool newScreen_ = false;
  bool wrapPending_ = false;  // the line is full: the next character starts the next line
  bool plain_ = true;
  bool afterCr_ = false;
  State state_ = State::Ground;
  // A UTF-8 sequence under way: its bytes so far, how many it needs, where it started.
  uint8_t pending_ = 0;
  uint8_t needed_ = 0;
  uint8_t seq_[4] = {};
  uint32_t seqAt_ = 0;
  // CSI parameters: values in groups (a group's sub-parameters joined by ':').
  static constexpr size_t kMaxParams = 32;
  uint32_t params_[kMaxParams] = {};
  bool sub_[kMaxParams] = {};  // the parameter was joined to the one before by ':'
  size_t count_ = 0;           // parameters begun
  bool private_ = false;       // a private marker (< = > ?) or an intermediate byte
  size_t stringBytes_ = 0;     // bytes of an OSC or other string so far
};

}  // namespace marlix
