/*
 * Assembles 16-bit words from two passes of text records, fed in byte by byte. BeginPass opens a
 * pass, Take collects a line into digits_, and its line end makes FinishRecord check the record,
 * compare its header with pass H and write one half of each word. stage_ says which half is being
 * written and which letter the messages name, so it changes only after a failure has been
 * recorded. Failures do not stop the loading; they wait in failure_ for Report.
 */
#include "two_pass_loader.h"

#include <cstdio>

namespace marlix::board {
namespace {

bool IsLineEnd(unsigned char byte) { return byte == '\r' || byte == '\n'; }

/** The value of an upper-case hex digit, or -1. */
int DigitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

std::string Hex4(size_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFFu));
  return text;
}

std::string ShowByte(int byte) {
  if (byte > ' ' && byte < 0x7F) return std::string("'") + static_cast<char>(byte) + "'";
  return "byte " + Hex2(static_cast<unsigned>(byte));
}

}  // namespace

TwoPassLoader::TwoPassLoader() : memory_(kMemoryWords, 0) {}

// A pass L that follows a finished load keeps the headers, high-byte marks and failure of the last
// pass H, so it is compared with that pass again. Only pass H, or an L from idle, clears them.
void TwoPassLoader::BeginPass(char pass) {
  if (pass != 'H' && pass != 'L') return;
  if (InPass()) FailOpenPass();
  if (pass == 'H' || stage_ == Stage::kIdle) {
    failure_.clear();
    passH_.clear();
    highLoaded_.reset();
    if (pass == 'L') Fail("pass L without pass H");
  }
  lowLoaded_.reset();
  stage_ = pass == 'H' ? Stage::kPassH : Stage::kPassL;
  record_ = 0;
  inRecord_ = false;
}

bool TwoPassLoader::Take(unsigned char byte) {
  if (!InPass()) return false;
  if (!inRecord_) {
    // The LF of a CR LF pair lands here and is dropped, so it does not count as a record.
    if (!IsLineEnd(byte)) StartRecord(byte);
    return true;
  }
  if (IsLineEnd(byte)) {
    inRecord_ = false;
    if (FinishRecord()) {
      stage_ = stage_ == Stage::kPassH ? Stage::kBetweenPasses : Stage::kLoaded;
      return false;
    }
    return true;
  }
  const int value = DigitValue(byte);
  if (value < 0) {
    // Collecting goes on to the line end even after a bad byte; stopping here would make the rest
    // of the line look like a new record.
    if (badByte_ < 0) badByte_ = byte;
  } else if (digitCount_ < digits_.size()) {
    digits_[digitCount_++] = static_cast<uint8_t>(value);
  } else {
    tooLong_ = true;
  }
  return true;
}

void TwoPassLoader::Abort() {
  inRecord_ = false;
  // A load that ended in failure is in this stage too, and its message survives the reset for the
  // next Report.
  if (stage_ == Stage::kLoaded) return;
  stage_ = Stage::kIdle;
  failure_.clear();
}

std::string TwoPassLoader::Report() {
  if (InPass()) {
    FailOpenPass();
    stage_ = Stage::kLoaded;
    inRecord_ = false;
  }
  switch (stage_) {
    case Stage::kIdle:
      return "G without a loaded program";
    case Stage::kBetweenPasses:
      Fail("no pass L after pass H");
      stage_ = Stage::kLoaded;
      break;
    default:
      break;
  }
  if (!failure_.empty()) return "Load failed: " + failure_;

  // A word counts only when both of its halves arrived, so one loaded in pass H alone is left out.
  // The printed range may have gaps: words at 0010 and 0020 give "2 words at 0010-0020".
  const std::bitset<kMemoryWords> loaded = highLoaded_ & lowLoaded_;
  const size_t count = loaded.count();
  if (count == 0) return "Loaded 0 words, checksums OK";
  // The count is not 0 here, which is what makes both searches end.
  size_t low = 0;
  while (!loaded[low]) ++low;
  size_t high = kMemoryWords - 1;
  while (!loaded[high]) --high;
  return "Loaded " + std::to_string(count) + (count == 1 ? " word" : " words") + " at " + Hex4(low) + "-" +
         Hex4(high) + ", checksums OK";
}

void TwoPassLoader::StartRecord(unsigned char first) {
  ++record_;
  inRecord_ = true;
  colon_ = first == ':';
  tooLong_ = false;
  badByte_ = colon_ ? -1 : first;
  digitCount_ = 0;
}

uint8_t TwoPassLoader::ByteAt(size_t index) const {
  return static_cast<uint8_t>(digits_[2 * index] << 4 | digits_[2 * index + 1]);
}

// The order of the checks matters: digits_ still holds the previous line's digits beyond
// digitCount_, so no byte is read before the length is known to cover it.
std::string TwoPassLoader::CheckRecord(Header& header) const {
  if (!colon_) return "no ':' at its start";
  if (badByte_ >= 0) return "not an upper-case hex digit: " + ShowByte(badByte_);
  if (digitCount_ < 2) return "cut short";
  header.words = ByteAt(0);
  if (header.words > kMaxWords) return "word count " + Hex2(header.words) + " is more than 53 words";
  // Five bytes surround the data (WW, AAAA, TT, CC), so two words need 14 digits.
  const size_t wanted = 2 * (5 + size_t{header.words});
  if (tooLong_ || digitCount_ > wanted) return "too long for its word count " + Hex2(header.words);
  if (digitCount_ < wanted) return "cut short";

  header.address = static_cast<uint16_t>(ByteAt(1) << 8 | ByteAt(2));
  header.type = ByteAt(3);
  unsigned sum = 0;
  for (size_t i = 0; i < 4 + size_t{header.words}; ++i) sum += ByteAt(i);
  // For 01 0010 00 12 the sum is 0x23, so DD is expected. The outer remainder turns 256 into 0
  // when the sum is a multiple of 256.
  const unsigned expected = (256 - sum % 256) % 256;
  const unsigned got = ByteAt(4 + size_t{header.words});
  if (got != expected) return "checksum " + Hex2(got) + ", expected " + Hex2(expected);
  if (header.type == 0 && size_t{header.address} + header.words > kMemoryWords)
    return "words from " + Hex4(header.address) + " on run past the end of memory";
  return {};
}

bool TwoPassLoader::FinishRecord() {
  const bool passL = stage_ == Stage::kPassL;
  Header header{};
  const std::string fault = CheckRecord(header);
  if (!fault.empty()) {
    // A record that is not trusted neither loads nor ends the pass; the next "L" or "G" does.
    Fail("record " + std::to_string(record_) + " of pass " + PassLetter() + ": " + fault);
    return false;
  }

  if (!passL) {
    if (passH_.size() < kMaxRecordsPerPass) {
      passH_.push_back(header);
    } else {
      Fail("record " + std::to_string(record_) + " of pass H: more than " + std::to_string(kMaxRecordsPerPass) +
           " records");
    }
  } else if (record_ > passH_.size() || passH_[record_ - 1] != header) {
    // End records are compared as well, so a pass L that stops early or runs on shows up as a
    // difference. A rejected pass H record shifts the later indices, but its own failure was
    // recorded first and stands.
    Fail("passes differ at record " + std::to_string(record_));
  }

  if (header.type != 0) return true;
  for (size_t i = 0; i < header.words; ++i) {
    const size_t address = header.address + i;
    const uint16_t byte = ByteAt(4 + i);
    uint16_t& word = memory_[address];
    if (passL) {
      // The other half is kept, whichever load it came from.
      word = static_cast<uint16_t>((word & 0xFF00u) | byte);
      lowLoaded_.set(address);
    } else {
      word = static_cast<uint16_t>((word & 0x00FFu) | byte << 8);
      highLoaded_.set(address);
    }
  }
  return false;
}

void TwoPassLoader::Fail(const std::string& why) {
  if (failure_.empty()) failure_ = why;
}

void TwoPassLoader::FailOpenPass() { Fail(std::string("pass ") + PassLetter() + " has no end record"); }

}  // namespace marlix::board
