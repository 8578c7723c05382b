#pragma once
// The frame receiver of the oscilloscope and the spectrum analyzer: run once a timer tick, it
// reads the line once and collects the board's frame (2048 hexadecimal characters and "Q")
// into FrameText.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "board_line.h"

namespace marlix {

// The receiver's states.
constexpr uint16_t RX_WAIT_START = 0;   // until the start digit has been seen once
constexpr uint16_t RX_COLLECTING = 1;   // appending what comes to FrameText
constexpr uint16_t RX_FRAME_READY = 2;  // complete; drawn on the next tick

constexpr size_t kFrameTextSize = 2100;  // bytes, the terminating NUL included
constexpr size_t kFrameChars = 2048;     // the hexadecimal characters of a whole frame

/**
 * The three states move as follows. RX_WAIT_START holds from construction until a read brings
 * the start digit; the text after the digit starts FrameText. From then on the state moves only
 * between RX_COLLECTING and RX_FRAME_READY: a frame is complete when what has been collected
 * ends with "Q" or is longer than 2048 characters, and it is handed out on the following tick,
 * whose own bytes are dropped. Later frames are collected from their first character without any
 * start digit.
 *
 * FrameText holds at most 2099 characters: text beyond that is dropped, and the frame then
 * counts as complete since it holds more than 2048.
 */
class FrameReceiver {
 public:
  explicit FrameReceiver(char startDigit) : startDigit_(startDigit) {}

  /**
   * One tick. Returns at once when the line is not open; otherwise reads it once (at most 4000
   * bytes; when nothing came the port's error state is cleared) and moves by the state.
   * Returns true when a frame completed on an earlier tick is to be drawn now: FrameText()
   * holds it, and the caller draws it and then calls FrameDone().
   */
  bool Poll(TBoardLine& line);

  /** After a frame is drawn: back to RX_COLLECTING with FrameText emptied. */
  void FrameDone();

  /** Empties FrameText without changing the state, so that text received before a new
      command line is thrown away. */
  void Clear();

  /** One step of the state machine on the bytes of one read (Poll calls it). */
  void Take(std::span<const uint8_t> received);

  uint16_t RxState() const { return rxState_; }
  std::string_view FrameText() const { return {frameText_.data(), length_}; }

 private:
  void Store(std::span<const uint8_t> text);

  char startDigit_;
  uint16_t rxState_ = RX_WAIT_START;
  std::array<char, kFrameTextSize> frameText_{};  // always NUL-terminated at length_
  size_t length_ = 0;
};

}  // namespace marlix
