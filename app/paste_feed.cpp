/*
 * Turns pasted text into bytes and feeds them to the line from one buffer, in which sent_ divides
 * what was handed over from what still waits.
 */
#include "paste_feed.h"

#include <algorithm>
#include <span>


namespace marlix {

std::string PasteBytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029') {
      out.push_back('\r');
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\t' || (c >= 0x20 && c != 0x7F && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

void TPasteFeed::Add(std::string_view bytes) {
  if (!Active()) {
    bytes_.clear();
    sent_ = 0;
  }
  bytes_.append(bytes);
}

bool TPasteFeed::Feed(TBoardLine& line, const std::function<void(std::span<const uint8_t>)>& sent) {
  while (Active()) {
    TCommOutState before;
    if (!line.OutState(before)) {
      Cancel();
      return false;
    }
    // Returning here also keeps the unsigned subtraction below from wrapping; with 200 bytes
    // waiting, the next piece is at most 56.
    if (before.Waiting >= kWindow) return true;
    const size_t n = std::min<size_t>(kWindow - before.Waiting, bytes_.size() - sent_);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes_.data()) + sent_;
    if (line.Write(std::span<const uint8_t>(data, n)) < 0) {
      TCommOutState after;
      // A changed Refused count tells a full queue from a failed line; sent_ has not moved, so the
      // same bytes come first next time.
      if (line.OutState(after) && after.Refused != before.Refused) return true;
      Cancel();
      return false;
    }
    if (sent) sent(std::span<const uint8_t>(data, n));
    sent_ += n;
  }
  return true;
}

// Cutting the buffer at sent_ makes Active false and Total equal to Sent.
void TPasteFeed::Cancel() { bytes_.resize(sent_); }

}  // namespace marlix
