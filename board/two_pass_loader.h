#pragma once
// The monitor's loader: a program reaches the board's program memory in two passes of text
// records, first the high byte of every 16-bit word ("H"), then the low byte ("L").

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace marlix::board {

/**
 * Loads program memory from the record lines of the two passes and checks them:
 *
 *   ":" WW AAAA TT DD.. CC, then CR, LF or both
 *
 * in hex digits, WW the word count (at most kMaxWords), AAAA the word address, TT the type
 * (00 data; any other type is the pass's end record), one DD per word (its high byte in pass H,
 * its low byte in pass L) and CC the checksum that makes all bytes of the record sum to 0
 * mod 256. Line ends between records are ignored. Pass L must carry the same word counts,
 * addresses and types in the same order as pass H.
 *
 * Nothing here answers the host: a failed record is remembered (the first failure of a load
 * wins) and told by Report(), which the monitor prints when "G" starts the program. A record
 * line is collected into a buffer of fixed size; a longer one is failed, never stored beyond it.
 */
class TwoPassLoader {
 public:
  static constexpr size_t kMemoryWords = 0x10000;
  /** The most data words a record may carry. */
  static constexpr unsigned kMaxWords = 53;
  /** Records remembered from pass H for the comparison with pass L; a pass with more fails. */
  static constexpr size_t kMaxRecordsPerPass = 0x10000;

  TwoPassLoader();

  /** Starts pass 'H' (a fresh load: what any earlier load told is forgotten) or pass 'L'.
      A pass that is still open is closed as failed: it never sent its end record. Other
      letters are ignored. */
  void BeginPass(char pass);
  /** True from BeginPass until the line end of the pass's end record. */
  bool InPass() const { return stage_ == Stage::kPassH || stage_ == Stage::kPassL; }
  /** True in a pass while no record line is being collected: the next byte is a line end or
      starts a record (or is a command to the monitor). */
  bool BetweenRecords() const { return InPass() && !inRecord_; }
  /** One byte of the open pass. Returns false once the pass has ended, that is when this byte
      was the line end of its end record; true while the pass goes on. Without an open pass the
      byte is ignored and the result is false. */
  bool Take(unsigned char byte);

  /** Forgets a load that has not finished both passes (the host's reset). A load that has,
      stays loaded. Program memory keeps what it holds. */
  void Abort();

  /** The line "G" prints, without its line end: what was loaded, or why it failed. An open
      pass is closed first, failed for want of its end record. */
  std::string Report();

  /** The program memory word at a word address. */
  uint16_t Word(uint16_t address) const { return memory_[address]; }

 private:
  enum class Stage { kIdle, kPassH, kBetweenPasses, kPassL, kLoaded };
  struct Header {
    uint8_t words;
    uint16_t address;
    uint8_t type;
    bool operator==(const Header&) const = default;
  };
  // ":" is not stored; the digits of WW, AAAA, TT, up to kMaxWords DD and CC are.
  static constexpr size_t kMaxDigits = 2 * (1 + 2 + 1 + kMaxWords + 1);

  void StartRecord(unsigned char first);
  /** Checks and applies the record just ended; true when it was a good end record. */
  bool FinishRecord();
  /** The record's own fault, or empty when it is well formed. */
  std::string CheckRecord(Header& header) const;
  /** The record's byte at index (0 is WW), from its two digits. */
  uint8_t ByteAt(size_t index) const;
  void Fail(const std::string& why);
  void FailOpenPass();
  char PassLetter() const { return stage_ == Stage::kPassL ? 'L' : 'H'; }

  std::vector<uint16_t> memory_;
  std::bitset<kMemoryWords> highLoaded_;
  std::bitset<kMemoryWords> lowLoaded_;
  std::vector<Header> passH_;
  std::string failure_;
  Stage stage_ = Stage::kIdle;
  size_t record_ = 0;  // records begun in the current pass, counted from 1

  // The record line being collected.
  bool inRecord_ = false;
  bool colon_ = false;      // the line began with ":"
  bool tooLong_ = false;    // more digits came than the buffer holds
  int badByte_ = -1;        // the first byte that is no hex digit, or -1
  size_t digitCount_ = 0;
  std::array<uint8_t, kMaxDigits> digits_{};  // one hex digit's value each
};

}  // namespace marlix::board
