#pragma once
// The console's text and caret without any window toolkit: what the board sent, what the user
// typed, the echo handling, trimming, the user's edits and the search. The Qt console is a view
// of this model; every edit goes through it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "hex_store.h"
#include "line_store.h"

namespace marlix {

/** One change of the console text: bytes [Start, End) of the text as it was are now Bytes. */
struct TConsoleChange {
  /** An edit; a trim of the start, which leaves the lines behind the cut as they were; or no
      change of the text at all, but every line shows anew (another charset). */
  enum class TKind : uint8_t { Edit, Trim, Lines };
  size_t Start = 0;
  size_t End = 0;
  std::string Bytes;
  TKind Kind = TKind::Edit;
};

/** How a search runs: case distinct or not, towards the end (Down) or the start of the text. */
struct TSearchOptions {
  bool MatchCase = false;
  bool Down = true;
};

/**
 * The console text as the bytes the board sent and the user typed, with a selection given as
 * byte positions (Anchor, where it started, and Caret, where it ends; equal when nothing is
 * selected).
 *
 * Line breaks are kept as they came: CR LF from the board, a lone CR for Enter typed here (the
 * board answers a CR with the echo CR, then LF and its prompt; the echo is dropped, so the CR
 * typed and the LF received make one CR LF). A position never falls between the CR and the LF of
 * a pair: such a position is moved behind the LF.
 *
 * Received text and typed characters always go at the end of the text, the last line being the
 * terminal's input line; the selection stays where the user put it. The text limit (kTextLimit
 * unless the configuration sets another) bounds the text: the user's edits keep the text within
 * it, and before received text or a typed character would take it further, the start of the text
 * is trimmed by a quarter of the limit at a time (a reception may fill TextLength(), one byte
 * more). A selection that trimming cuts into is dropped; one behind the trimmed bytes shifts with
 * the text.
 */
class TConsoleModel {
 public:
  // The console as it is made, until SetTextLimit sets another limit: the size of the edit
  // control of the board's first desktop (ConsoleLimit=8191).
  static constexpr size_t kTextLength = 8192;            // the most a reception leaves
  static constexpr size_t kTextLimit = kTextLength - 1;  // the most the user's edits leave
  static constexpr size_t kTrimStep = 2048;              // bytes dropped from the start per step
  static constexpr size_t kMaxReception = 4000;          // the most one read of the line brings
  // The range of text limits that can be set: one reception always fits, and at most 16 MiB.
  static constexpr size_t kMinTextLimit = kMaxReception;
  static constexpr size_t kMaxTextLimit = size_t{16} * 1024 * 1024;
  // Characters that typing treats apart: Backspace erases, Tab and Enter show; Escape and Del,
  // like the other control characters, change nothing here but still go to the board.
  static constexpr uint8_t kBackspace = 8;
  static constexpr uint8_t kTab = 9;
  static constexpr uint8_t kEnter = 13;
  static constexpr uint8_t kEscape = 27;
  static constexpr uint8_t kDel = 0x7F;
  // The scrollback that the program gives the console when the configuration sets none.
  static constexpr size_t kDefaultLimit = 1000000;

  /** Why the selection changed: a reception only ever moves it for the text's sake (a trim, a
      caret at the end that stays there); anything else is an edit or the user's own move. */
  enum class TSelectionCause { Edit, Reception };

  using ChangeSink = std::function<void(const TConsoleChange&)>;
  using SelectionSink = std::function<void(TSelectionCause)>;

  /**
   * 1 when a character has been typed since the last reception was shown: the board echoes
   * every character typed, so the first byte of the next reception is that echo and is
   * dropped. 0 at start. Set by TypeChar, cleared by Receive; the sender clears it when the
   * typed character never went out, since no echo of it will come.
   */
  int16_t EchoPending() const { return echoPending_; }
  void SetEchoPending(int16_t pending) { echoPending_ = pending; }
  /**
   * Local echo, for a board that does not echo: a typed character shows as ever but leaves
   * EchoPending at 0, so nothing received is dropped, and Enter shows as CR LF (the board sends
   * no line end back). Turning it on clears EchoPending.
   */
  void SetLocalEcho(bool on) {
    localEcho_ = on;
    if (on) echoPending_ = 0;
  }
  bool LocalEcho() const { return localEcho_; }

  /** Told of every change of the text, in order, before the selection that follows it. */
  void OnChange(ChangeSink sink) { changeSink_ = std::move(sink); }
  /** Told after every change of the selection (and after every change of the text). */
  void OnSelection(SelectionSink sink) { selectionSink_ = std::move(sink); }

  /**
   * Sets the text limit, taken into [kMinTextLimit, kMaxTextLimit]; the trim step becomes a
   * quarter of it, rounded up (2048 for the default 8191). A text longer than the new limit
   * allows is trimmed at once.
   */
  void SetTextLimit(size_t limit);
  size_t TextLimit() const { return limit_; }
  /** The most a reception leaves in the text: one byte more than the limit. */
  size_t TextLength() const { return limit_ + 1; }
  size_t TrimStep() const { return (limit_ + 3) / 4; }

  const std::string& Text() const { return store_.Text(); }
  size_t Length() const { return store_.Text().size(); }
  /** The lines that the text shows as on the screen. */
  const TLineStore& Lines() const { return store_; }
  /** Bytes trimmed from the start so far: a position plus this stays the same byte. */
  uint64_t Trimmed() const { return trimmed_; }
  /** Shows the text in the other charset from now on (the text stays as it is). */
  void SetCharset(TCharset charset);
  /** Gives the lines and the hex rows their local time of day (see TLineStore::SetClock). */
  void SetClock(std::function<uint32_t()> clock) {
    clock_ = clock;
    store_.SetClock(std::move(clock));
  }
  /** The bytes of the line both ways, as received (before the echo is dropped) and as sent,
      held within TextLength() bytes (see THexStore). */
  const THexStore& Hex() const { return hex_; }
  /** Told after every change of Hex(). */
  void OnHexChange(std::function<void()> sink) { hexSink_ = std::move(sink); }
  /** Bytes that went to the board (typed or pasted): they show in Hex(), never in the text. */
  void Sent(std::span<const uint8_t> bytes);
  size_t Anchor() const { return anchor_; }
  size_t Caret() const { return caret_; }
  size_t SelStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
  size_t SelEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
  bool HasSelection() const { return anchor_ != caret_; }
  std::string SelectedBytes() const { return Text().substr(SelStart(), SelEnd() - SelStart()); }

  /** Selects from anchor to caret; positions beyond the text are taken as its end. */
  void SetSelection(size_t anchor, size_t caret);
  /** Puts the caret at the end of the text with nothing selected. */
  void CaretToEnd();

  /**
   * The receive step for the bytes of one read (n of them; bytes beyond kMaxReception are not
   * taken). While the length plus n is more than TextLength() the first TrimStep() bytes are
   * dropped (see the class comment for the selection). Then a reception of the single byte 8
   * (Backspace) is not inserted and EchoPending stays. Otherwise, when EchoPending is 1, it is
   * cleared and the first byte dropped; the rest is appended at the end of the text. The
   * selection stays where it is; a caret at the end with nothing selected stays at the end.
   */
  void Receive(std::span<const uint8_t> bytes);
  void Receive(std::string_view bytes);
  /** Receive for text the console shows of its own (the local echo of what was sent): it
      shows in the text as received text does, but not in Hex(), which holds the line's bytes. */
  void ShowLocally(std::string_view bytes);

  /**
   * What one typed character does to the text, then EchoPending = 1 (0 with local echo, where
   * Enter shows as CR LF). The caret goes to the end
   * first, dropping any selection: the input line is the last line. A printable character (and
   * Tab) is appended; Enter (13) appends a CR; Backspace (8) deletes the last character (a CR LF
   * pair as one); other control characters change nothing. A character that would take the text
   * past TextLimit() trims the start first, as a reception does, so every typed character shows.
   * Every typed character is sent to the board, whatever it did here.
   */
  void TypeChar(uint8_t code);

  /**
   * Replaces the selection with the bytes (a paste); the bytes are cut short so that the text
   * stays within TextLimit(). Returns false, changing nothing, when none of them fits or there
   * is nothing to replace.
   */
  bool ReplaceSelection(std::string_view bytes);
  /** Deletes the selection (the Delete command); nothing when nothing is selected. */
  void DeleteSelection();
  /** The Del key: deletes the selection, or the character after the caret (a CR LF pair as one). */
  void DeleteForward();
  /** Empties the console, its hex rows too. */
  void Clear();

  /**
   * Looks for the bytes from the selection on: downwards from its end, upwards ending before
   * its start. Selects the match and returns true; returns false and changes nothing when there
   * is none or what is empty.
   */
  bool Find(std::string_view what, TSearchOptions options);
  /** What a search of the shown text found: a match on the way, a match only once it had gone
      round from the other end, or none. */
  enum class TFound { Found, Wrapped, None };
  /**
   * Looks for what in the text as it shows (escape sequences and overwritten text are not
   * searched), downwards from the selection's end or upwards before its start, going round
   * from the other end when nothing is found on the way; selects the match.
   */
  TFound FindShown(std::u32string_view what, TShownSearch how, bool down);

  /**
   * When the selection is a match of what, replaces it with with; then looks for the next
   * match as Find does. Returns whether a next match was found. A replacement that would take
   * the text past TextLimit() is not made.
   */
  bool ReplaceNext(std::string_view what, std::string_view with, TSearchOptions options);
  /**
   * Replaces every match in the whole text, from the start on, and returns how many were
   * replaced. Stops at the first replacement that would take the text past TextLimit(). The
   * caret ends behind the last replacement. Reported as one change.
   */
  int ReplaceAll(std::string_view what, std::string_view with, bool matchCase);

 private:
  void Replace(size_t start, size_t end, std::string_view bytes);
  void TrimStart(size_t bytes);
  void Select(size_t anchor, size_t caret, TSelectionCause cause = TSelectionCause::Edit);
  /** Trims the start by TrimStep() at a time while the length plus n is more than most. */
  void TrimFor(size_t n, size_t most, TSelectionCause cause);
  size_t Snap(size_t pos) const;
  bool MatchAt(size_t pos, std::string_view what, bool matchCase) const;
  size_t FindFrom(std::string_view what, TSearchOptions options) const;

  void AddHex(TLineDirection direction, std::span<const uint8_t> bytes);

  TLineStore store_;
  THexStore hex_{kTextLength};
  bool hexMuted_ = false;  // ShowLocally: what is received now is not the line's
  std::function<uint32_t()> clock_;
  std::function<void()> hexSink_;
  uint64_t trimmed_ = 0;
  size_t limit_ = kTextLimit;
  size_t anchor_ = 0;
  size_t caret_ = 0;
  int16_t echoPending_ = 0;
  bool localEcho_ = false;
  ChangeSink changeSink_;
  SelectionSink selectionSink_;
};

}  // namespace marlix
