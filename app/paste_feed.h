#pragma once
// Pasting to the board: the clipboard's text as the bytes typing it would send, handed to the
// line's outgoing queue a little at a time as the line takes it. Toolkit-free.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "board_line.h"

namespace marlix {

/**
 * Clipboard text (UTF-16) as the bytes typing it would send: every line break (CR LF, a lone
 * CR, a lone LF, the Unicode line and paragraph separators) as one CR, Tab as 9, every other
 * Latin-1 character as its byte. What cannot be typed is left out, as typing leaves it: other
 * control characters, DEL, and characters beyond Latin-1.
 */
std::string PasteBytes(std::u16string_view text);

/**
 * The bytes of pastes on their way to the line, in order. Feed keeps at most kWindow bytes
 * waiting in the line's outgoing queue, so that a long paste goes at the line's pace and can be
 * cancelled with little of it already on its way; the rest is kept here, never dropped.
 */
class TPasteFeed {
 public:
  static constexpr size_t kWindow = 256;

  /** Puts the bytes behind what is being pasted. */
  void Add(std::string_view bytes);
  /**
   * Writes to the line what keeps at most kWindow bytes waiting in its queue. Returns false
   * when the line failed a write or is not open; what was not handed on is then dropped. A
   * write the queue refuses for want of room is tried again on the next call. sent, when given,
   * is handed each piece the line took.
   */
  bool Feed(TBoardLine& line, const std::function<void(std::span<const uint8_t>)>& sent = {});
  /** Drops what has not been handed to the line yet. */
  void Cancel();

  /** True while bytes of a paste wait to be handed to the line. */
  bool Active() const { return sent_ < bytes_.size(); }
  /** Bytes pasted since the feed was last idle, and how many of them went to the line. */
  size_t Total() const { return bytes_.size(); }
  size_t Sent() const { return sent_; }

 private:
  std::string bytes_;
  size_t sent_ = 0;
};

}  // namespace marlix
