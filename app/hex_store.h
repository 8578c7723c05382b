#pragma once
// The bytes of the console's line as they went each way, in rows of a hex dump, without any
// window toolkit.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

/** Which way a byte went on the line: from the board, or to it. */
enum class TLineDirection : uint8_t { Received, Sent };

/** One row of the hex dump: up to THexStore::kRowBytes bytes that went the same way. */
struct THexRow {
  uint64_t Offset = 0;  // of the row's first byte, counted over both ways from the first byte ever
  uint32_t TimeMs = 0;  // local time of day at which the row's first byte went
  TLineDirection Direction = TLineDirection::Received;
  std::string_view Bytes;
};

/**
 * The line's bytes, both ways, in the order they went, cut into rows: a row takes the bytes that
 * follow it in the same direction until it holds kRowBytes; a byte that goes the other way, or
 * one more than a full row holds, starts a new row. Rows are numbered from the first ever, so
 * that dropping the oldest leaves the numbers of those that stay.
 *
 * The memory is bounded by a limit of bytes: once more than the limit is held, the oldest rows
 * are dropped, a quarter of the limit (rounded up, in whole rows) at a time, as the console's
 * text drops its start. Beside its bytes a row takes only its time (4 bytes); rows one after
 * the other the same way are one run, found by its first row.
 */
class THexStore {
 public:
  static constexpr size_t kRowBytes = 16;
  /** The columns of a row's text (RowText): time, offset, way, 16 bytes in hex, the bytes. */
  static constexpr size_t kTimeColumn = 0;
  static constexpr size_t kOffsetColumn = 14;
  static constexpr size_t kWayColumn = 24;
  static constexpr size_t kHexColumn = 28;
  static constexpr size_t kCharColumn = 78;
  static constexpr size_t kRowColumns = kCharColumn + kRowBytes;

  explicit THexStore(size_t limit = 8192) : limit_(limit) {}

  /** Sets the most bytes held (at least one row's worth); more held now are dropped at once. */
  void SetLimit(size_t bytes);
  size_t Limit() const { return limit_; }
  /** Adds bytes that went one way at the given local time of day (ms). */
  void Add(TLineDirection direction, std::span<const uint8_t> bytes, uint32_t timeMs);
  void Add(TLineDirection direction, std::string_view bytes, uint32_t timeMs);
  /** Drops every row; the offsets and the row numbers go on from where they were. */
  void Clear();

  uint64_t FirstRow() const { return first_; }
  uint64_t EndRow() const { return first_ + times_.size(); }
  size_t RowCount() const { return times_.size(); }
  /** Bytes held now. */
  size_t Bytes() const { return bytes_.size(); }
  /** The row (FirstRow() <= row < EndRow()). */
  THexRow Row(uint64_t row) const;

  /**
   * A row as text: "HH:MM:SS.mmm  OOOOOOOO  RX  hh hh ... hh  hh ... hh  cccccccccccccccc", the
   * offset in hex, RX for received and TX for sent, the bytes in hex with a gap after the eighth,
   * then each byte from 0x20 to 0x7E as its character and every other as '.'. A short row is
   * padded so that its characters stand in the same column as a full row's.
   */
  static std::string RowText(const THexRow& row);

 private:
  // Rows that follow each other the same way: each holds kRowBytes but the run's last.
  struct TRun {
    uint64_t FirstRow = 0;
    uint64_t Offset = 0;  // of its first row's first byte
    TLineDirection Direction = TLineDirection::Received;
  };
  void TrimToLimit();
  /** The offset one past the run's last byte. */
  uint64_t RunEnd(size_t run) const { return run + 1 < runs_.size() ? runs_[run + 1].Offset : next_; }
  uint64_t LastRowOffset() const;

  std::string bytes_;             // the bytes of the rows held, in order
  std::vector<uint32_t> times_;   // of each row held, from FirstRow() on
  std::vector<TRun> runs_;        // the first begins at FirstRow() (and may have lost rows in front)
  uint64_t first_ = 0;            // the number of the first row held
  uint64_t dropped_ = 0;          // bytes dropped from the front so far: the offset of bytes_[0]
  uint64_t next_ = 0;             // the offset of the next byte
  size_t limit_;
};

}  // namespace marlix
