#include "hex_store.h"

#include <algorithm>
#include <cstdio>

namespace marlix {

void THexStore::SetLimit(size_t bytes) {
  limit_ = std::max(bytes, kRowBytes);
  TrimToLimit();
  // The room a full store takes, with a read's worth over, so that it never moves as it grows
  // (a growing buffer's copies would stay resident); pages are only taken as it fills.
  constexpr size_t kReadRoom = 4096;
  bytes_.reserve(limit_ + kReadRoom);
  times_.reserve((limit_ + kReadRoom) / kRowBytes + 2);
}

void THexStore::Add(TLineDirection direction, std::string_view bytes, uint32_t timeMs) {
  Add(direction, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), timeMs);
}

uint64_t THexStore::LastRowOffset() const {
  const TRun& run = runs_.back();
  return run.Offset + (EndRow() - 1 - run.FirstRow) * kRowBytes;
}

void THexStore::Add(TLineDirection direction, std::span<const uint8_t> bytes, uint32_t timeMs) {
  size_t i = 0;
  while (i < bytes.size()) {
    const bool sameWay = !runs_.empty() && runs_.back().Direction == direction && !times_.empty();
    if (!sameWay) {
      runs_.push_back(TRun{EndRow(), next_, direction});
      times_.push_back(timeMs);
    } else if (next_ - LastRowOffset() == kRowBytes) {
      times_.push_back(timeMs);
    }
    // The rest of the row at once.
    const size_t room = kRowBytes - static_cast<size_t>(next_ - LastRowOffset());
    const size_t n = std::min(room, bytes.size() - i);
    bytes_.append(reinterpret_cast<const char*>(bytes.data() + i), n);
    next_ += n;
    i += n;
  }
  TrimToLimit();
}

void THexStore::TrimToLimit() {
  if (bytes_.size() <= limit_) return;
  // Whole rows, at least a quarter of the limit, so that the cost of moving what stays is spread
  // over the bytes that fill the room again.
  const size_t step = (limit_ + 3) / 4;
  size_t drop = 0;
  size_t rows = 0;
  size_t run = 0;
  while (rows < times_.size() && (drop < step || bytes_.size() - drop > limit_)) {
    while (run + 1 < runs_.size() && runs_[run + 1].FirstRow <= first_ + rows) ++run;
    const uint64_t offset = runs_[run].Offset + (first_ + rows - runs_[run].FirstRow) * kRowBytes;
    drop += static_cast<size_t>(std::min<uint64_t>(kRowBytes, RunEnd(run) - offset));
    ++rows;
  }
  bytes_.erase(0, drop);
  times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(rows));
  first_ += rows;
  dropped_ += drop;
  // Runs that lost all their rows go; the first that stays may begin in front of FirstRow().
  size_t gone = 0;
  while (gone + 1 < runs_.size() && runs_[gone + 1].FirstRow <= first_) ++gone;
  if (times_.empty()) gone = runs_.size();
  runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(gone));
}

void THexStore::Clear() {
  first_ += times_.size();
  dropped_ += bytes_.size();
  times_.clear();
  runs_.clear();
  bytes_.clear();
}

THexRow THexStore::Row(uint64_t row) const {
  // The last run that begins at or in front of the row.
  const auto it = std::upper_bound(runs_.begin(), runs_.end(), row,
                                   [](uint64_t r, const TRun& run) { return r < run.FirstRow; });
  const auto run = static_cast<size_t>(it - runs_.begin()) - 1;
  const uint64_t offset = runs_[run].Offset + (row - runs_[run].FirstRow) * kRowBytes;
  const auto count = static_cast<size_t>(std::min<uint64_t>(kRowBytes, RunEnd(run) - offset));
  return THexRow{offset, times_[static_cast<size_t>(row - first_)], runs_[run].Direction,
                 std::string_view(bytes_).substr(static_cast<size_t>(offset - dropped_), count)};
}

std::string THexStore::RowText(const THexRow& row) {
  std::string out(kRowColumns, ' ');
  char field[32];
  const uint32_t ms = row.TimeMs;
  std::snprintf(field, sizeof field, "%02u:%02u:%02u.%03u", ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  out.replace(kTimeColumn, 12, field);
  const int width = std::snprintf(field, sizeof field, "%08llx", static_cast<unsigned long long>(row.Offset));
  // An offset past 32 bits takes the room of the gap behind it rather than being cut short.
  out.replace(kOffsetColumn, 8, field, static_cast<size_t>(std::min(width, 10)));
  out.replace(kWayColumn, 2, row.Direction == TLineDirection::Sent ? "TX" : "RX");
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < row.Bytes.size() && i < kRowBytes; ++i) {
    const auto b = static_cast<uint8_t>(row.Bytes[i]);
    const size_t at = kHexColumn + i * 3 + (i >= 8 ? 1 : 0);
    out[at] = kDigits[b >> 4];
    out[at + 1] = kDigits[b & 15];
    out[kCharColumn + i] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
  }
  // No blanks behind the last character of a short row.
  out.resize(kCharColumn + std::min(row.Bytes.size(), kRowBytes));
  return out;
}

}  // namespace marlix
