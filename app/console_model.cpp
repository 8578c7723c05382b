#include "console_model.h"

#include <algorithm>
#include <optional>

namespace marlix {

namespace {

// Case folding over the console's Latin-1 bytes: A-Z and the accented capitals.
uint8_t Fold(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint8_t>(c + 0x20);
  return c;
}

bool Printable(uint8_t c) { return c == TConsoleModel::kTab || (c >= 0x20 && c != TConsoleModel::kDel); }

}  // namespace

void TConsoleModel::Replace(size_t start, size_t end, std::string_view bytes) {
  store_.Replace(start, end, bytes);
  if (changeSink_) changeSink_(TConsoleChange{start, end, std::string(bytes)});
}

void TConsoleModel::TrimStart(size_t bytes) {
  store_.Trim(bytes);
  trimmed_ += bytes;
  if (changeSink_) changeSink_(TConsoleChange{0, bytes, {}, TConsoleChange::TKind::Trim});
}

size_t TConsoleModel::Snap(size_t pos) const {
  const std::string& text = store_.Text();
  pos = std::min(pos, text.size());
  if (pos > 0 && pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n') ++pos;
  return pos;
}

void TConsoleModel::Select(size_t anchor, size_t caret, TSelectionCause cause) {
  anchor_ = Snap(anchor);
  caret_ = Snap(caret);
  if (selectionSink_) selectionSink_(cause);
}

void TConsoleModel::SetSelection(size_t anchor, size_t caret) { Select(anchor, caret); }

void TConsoleModel::CaretToEnd() { Select(Length(), Length()); }

void TConsoleModel::SetCharset(TCharset charset) {
  if (charset == store_.Charset()) return;
  store_.SetCharset(charset);
  // Told as a change of nothing, so that whoever shows the lines takes them again.
  if (changeSink_) changeSink_(TConsoleChange{0, 0, {}, TConsoleChange::TKind::Lines});
  Select(anchor_, caret_);
}

void TConsoleModel::SetTextLimit(size_t limit) {
  limit_ = std::clamp(limit, kMinTextLimit, kMaxTextLimit);
  // The text never holds more than a reception past the limit; its memory is taken as it fills.
  store_.Reserve(TextLength() + kMaxReception);
  TrimFor(0, TextLength(), TSelectionCause::Edit);
  hex_.SetLimit(TextLength());
  if (hexSink_) hexSink_();
}

void TConsoleModel::AddHex(TLineDirection direction, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  hex_.Add(direction, bytes, clock_ ? clock_() : 0);
  if (hexSink_) hexSink_();
}

void TConsoleModel::Sent(std::span<const uint8_t> bytes) { AddHex(TLineDirection::Sent, bytes); }

void TConsoleModel::TrimFor(size_t n, size_t most, TSelectionCause cause) {
  const std::string& text = store_.Text();
  while (text.size() + n > most && !text.empty()) {
    const size_t dropped = std::min(TrimStep(), text.size());
    // A selection that loses any of its bytes is dropped rather than left over other text than
    // the user chose; so is a caret in the trimmed bytes. Both go to the end.
    const bool kept = SelStart() >= dropped;
    const size_t anchor = kept ? anchor_ - dropped : text.size() - dropped;
    const size_t caret = kept ? caret_ - dropped : text.size() - dropped;
    TrimStart(dropped);
    Select(anchor, caret, cause);
  }
}

void TConsoleModel::Receive(std::string_view bytes) {
  Receive(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void TConsoleModel::ShowLocally(std::string_view bytes) {
  hexMuted_ = true;
  Receive(bytes);
  hexMuted_ = false;
}

void TConsoleModel::Receive(std::span<const uint8_t> bytes) {
  const std::string& text = store_.Text();
  const size_t n = std::min(bytes.size(), kMaxReception);
  if (n == 0) return;
  // Every byte that came shows in hex, the echo and a lone Backspace too.
  if (!hexMuted_) AddHex(TLineDirection::Received, bytes.first(n));
  TrimFor(n, TextLength(), TSelectionCause::Reception);
  // Never inserted: a Backspace typed here has already been applied to the text before the
  // board saw it, so its echo must not erase a second character.
  if (n == 1 && bytes[0] == kBackspace) return;
  size_t skip = 0;
  if (echoPending_ == 1) {
    echoPending_ = 0;
    skip = 1;
  }
  // Nothing left after the echo leaves the user's selection alone.
  if (n == skip) return;
  const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + skip, n - skip);
  const size_t end = text.size();
  // A caret at the end with nothing selected is where the input line goes on: it stays there.
  const bool atEnd = anchor_ == end && caret_ == end;
  Replace(end, end, rest);
  // Otherwise the positions stay; a position behind a lone CR that now has its LF moves behind
  // the LF.
  if (atEnd) Select(text.size(), text.size(), TSelectionCause::Reception);
  else Select(anchor_, caret_, TSelectionCause::Reception);
}

void TConsoleModel::TypeChar(uint8_t code) {
  const std::string& text = store_.Text();
  CaretToEnd();
  if (code == kBackspace) {
    const size_t end = text.size();
    if (end > 0) {
      const size_t start = end >= 2 && text[end - 2] == '\r' && text[end - 1] == '\n' ? end - 2 : end - 1;
      Replace(start, end, {});
      Select(start, start);
    }
  } else if (code == kEnter || Printable(code)) {
    const char byte = static_cast<char>(code);
    const std::string_view shown = code != kEnter ? std::string_view(&byte, 1) : localEcho_ ? "\r\n" : "\r";
    TrimFor(shown.size(), limit_, TSelectionCause::Edit);
    const size_t end = text.size();
    Replace(end, end, shown);
    Select(end + shown.size(), end + shown.size());
  }
  echoPending_ = localEcho_ ? 0 : 1;
}

bool TConsoleModel::ReplaceSelection(std::string_view bytes) {
  const std::string& text = store_.Text();
  const size_t start = SelStart();
  const size_t end = SelEnd();
  const size_t kept = text.size() - (end - start);
  const size_t room = kept < limit_ ? limit_ - kept : 0;
  const std::string_view fits = bytes.substr(0, std::min(bytes.size(), room));
  if (fits.empty() && (start == end || !bytes.empty())) return false;
  Replace(start, end, fits);
  Select(start + fits.size(), start + fits.size());
  return true;
}

void TConsoleModel::DeleteSelection() {
  if (!HasSelection()) return;
  const size_t start = SelStart();
  Replace(start, SelEnd(), {});
  Select(start, start);
}

void TConsoleModel::DeleteForward() {
  const std::string& text = store_.Text();
  if (HasSelection()) {
    DeleteSelection();
    return;
  }
  if (caret_ >= text.size()) return;
  size_t end = caret_ + 1;
  if (text[caret_] == '\r' && end < text.size() && text[end] == '\n') ++end;
  const size_t start = caret_;
  Replace(start, end, {});
  Select(start, start);
}

void TConsoleModel::Clear() {
  const std::string& text = store_.Text();
  if (!text.empty()) Replace(0, text.size(), {});
  if (hex_.RowCount() > 0) {
    hex_.Clear();
    if (hexSink_) hexSink_();
  }
  Select(0, 0);
}

bool TConsoleModel::MatchAt(size_t pos, std::string_view what, bool matchCase) const {
  const std::string& text = store_.Text();
  if (pos + what.size() > text.size()) return false;
  for (size_t i = 0; i < what.size(); ++i) {
    const auto a = static_cast<uint8_t>(text[pos + i]);
    const auto b = static_cast<uint8_t>(what[i]);
    if (matchCase ? a != b : Fold(a) != Fold(b)) return false;
  }
  return true;
}

size_t TConsoleModel::FindFrom(std::string_view what, TSearchOptions options) const {
  const std::string& text = store_.Text();
  if (what.empty() || what.size() > text.size()) return std::string::npos;
  const size_t last = text.size() - what.size();
  if (options.Down) {
    for (size_t pos = SelEnd(); pos <= last; ++pos)
      if (MatchAt(pos, what, options.MatchCase)) return pos;
  } else {
    const size_t start = SelStart();
    if (start < what.size()) return std::string::npos;
    for (size_t pos = std::min(start - what.size(), last) + 1; pos-- > 0;)
      if (MatchAt(pos, what, options.MatchCase)) return pos;
  }
  return std::string::npos;
}

bool TConsoleModel::Find(std::string_view what, TSearchOptions options) {
  const size_t pos = FindFrom(what, options);
  if (pos == std::string::npos) return false;
  Select(pos, pos + what.size());
  return true;
}

TConsoleModel::TFound TConsoleModel::FindShown(std::u32string_view what, TShownSearch how, bool down) {
  if (what.empty()) return TFound::None;
  const TLineStore& lines = store_;
  const TCellPos from = lines.CellOf(down ? SelEnd() : SelStart());
  std::optional<TCellPos> hit = lines.Find(what, how, from, down);
  bool wrapped = false;
  if (!hit) {
    const TCellPos other = down ? TCellPos{lines.FirstLine(), 0} : TCellPos{lines.LastLine(), UINT32_MAX};
    hit = lines.Find(what, how, other, down);
    wrapped = hit.has_value();
  }
  if (!hit) return TFound::None;
  const auto last = static_cast<uint32_t>(hit->Column + what.size() - 1);
  Select(lines.PosOf(*hit), lines.EndPosOf({hit->Line, last}));
  return wrapped ? TFound::Wrapped : TFound::Found;
}

bool TConsoleModel::ReplaceNext(std::string_view what, std::string_view with, TSearchOptions options) {
  const std::string& text = store_.Text();
  if (what.empty()) return false;
  const size_t start = SelStart();
  if (SelEnd() - start == what.size() && MatchAt(start, what, options.MatchCase) &&
      text.size() - what.size() + with.size() <= limit_) {
    Replace(start, start + what.size(), with);
    const size_t from = options.Down ? start + with.size() : start;
    Select(from, from);
  }
  return Find(what, options);
}

int TConsoleModel::ReplaceAll(std::string_view what, std::string_view with, bool matchCase) {
  const std::string& text = store_.Text();
  if (what.empty()) return 0;
  // Matches are taken in the text as it was, so a replacement is never searched again; the
  // whole run is reported as one change, from the first match to the end of the last.
  int count = 0;
  size_t first = 0;
  size_t copied = 0;  // the text as it was is taken over up to here
  size_t length = text.size();
  std::string replaced;
  for (size_t pos = 0; pos + what.size() <= text.size();) {
    if (!MatchAt(pos, what, matchCase)) {
      ++pos;
      continue;
    }
    if (length - what.size() + with.size() > limit_) break;
    if (count++ == 0) first = copied = pos;
    replaced.append(text, copied, pos - copied);
    replaced.append(with);
    pos += what.size();
    copied = pos;
    length = length - what.size() + with.size();
  }
  if (count == 0) return 0;
  Replace(first, copied, replaced);
  Select(first + replaced.size(), first + replaced.size());
  return count;
}

}  // namespace marlix
