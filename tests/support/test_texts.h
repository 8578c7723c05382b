#pragma once
// Texts the board and the user's files hold, made to order for tests: an object file of a given
// number of records, and oscilloscope and spectrum frames from a function of the sample's or
// the bin's index.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace marlix::test {

/** An object file of n two-byte data records (0x1234 at words 0, 2, 4, ...) and its end record. */
inline std::string ObjectRecords(int n) {
  std::string file;
  for (int i = 0; i < n; ++i) {
    char line[32];
    const unsigned address = static_cast<unsigned>(2 * i);
    const unsigned sum = 2 + (address >> 8) + (address & 0xFF) + 0x12 + 0x34;
    std::snprintf(line, sizeof line, ":02%04X001234%02X\n", address, (256 - (sum & 0xFF)) & 0xFF);
    file += line;
  }
  return file + ":00000001FF\n";
}

/** A frame of 512 samples, sample i having the value of(i), and its closing "Q". */
inline std::string ScopeFrameText(const std::function<int(int)>& of) {
  std::string text;
  char group[8];
  for (int i = 0; i < 512; ++i) {
    std::snprintf(group, sizeof group, "%04X", static_cast<unsigned>(static_cast<uint16_t>(of(i))));
    text += group;
  }
  return text + "Q";
}

/** A frame of 256 bins, bin k having the real part re(k) and an imaginary part of zero, and its
    closing "Q". */
inline std::string SpectrumFrameText(const std::function<int(int)>& re) {
  std::string text;
  char bin[16];
  for (int k = 0; k < 256; ++k) {
    std::snprintf(bin, sizeof bin, "%04X0000", static_cast<unsigned>(static_cast<uint16_t>(re(k))));
    text += bin;
  }
  return text + "Q";
}

}  // namespace marlix::test
