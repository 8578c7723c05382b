/*
 * Builds the benchmarks' input by formula, so that repeated calls give the same bytes, and reads
 * this process's memory figures. The flood builders append whole lines until the size is reached,
 * then cut to it exactly, so the last line, or a colour sequence in it, may be partial. The frame
 * builders write their samples through AppendHex4.
 */
#include "bench_data.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

namespace marlix::bench {
namespace {

void AppendHex4(std::string& out, int value) {
  char text[5];
  // The mask keeps the low 16 bits, so a negative sample becomes its two's complement: -20000
  // gives "B1E0".
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value) & 0xFFFFu);
  out += text;
}

}  // namespace

std::string FloodText(size_t bytes) {
  std::string text;
  // A line is 71 bytes, so the spare 80 cover the overshoot without a reallocation.
  text.reserve(bytes + 80);
  for (unsigned line = 0; text.size() < bytes; ++line) {
    char head[16];
    std::snprintf(head, sizeof head, "%06u ", line % 1000000u);
    text += head;
    text += "Marlix> D 0400 0F 3A 7C 00 12 FF 80 41 42 43 44 45 46 47 48 ok";
    text += "\r\n";
  }
  text.resize(bytes);
  return text;
}

std::string StyledFloodText(size_t bytes) {
  std::string text;
  text.reserve(bytes + 100);
  for (unsigned line = 0; text.size() < bytes; ++line) {
    char head[32];
    std::snprintf(head, sizeof head, "\x1b[32m%06u\x1b[0m ", line % 1000000u);
    text += head;
    text += "Marlix> D 0400 0F 3A 7C 00 12 FF 80 41 42 43 44 45 46 47 48 \x1b[1;31mok\x1b[0m";
    text += "\r\n";
  }
  text.resize(bytes);
  return text;
}

std::vector<std::string> Receptions(const std::string& text, size_t size) {
  std::vector<std::string> out;
  // size must not be 0, or at would never advance. Ten bytes cut at 4 give 4, 4 and 2.
  for (size_t at = 0; at < text.size(); at += size) out.push_back(text.substr(at, size));
  return out;
}

std::string ScopeFrameText() {
  std::string text;
  for (int i = 0; i < 512; ++i)
    AppendHex4(text, static_cast<int>(std::lround(20000.0 * std::sin(2.0 * std::numbers::pi * i / 64.0))));
  return text + "Q";
}

std::string SpectrumFrameText() {
  std::string text;
  for (int k = 0; k < 256; ++k) {
    // A peak at bin 40 over a low floor that differs from bin to bin.
    const double peak = 30000.0 / (1.0 + (k - 40) * (k - 40));
    // Bin 40 gives 30000 + 1480 % 300 = 30280, still a positive 16-bit value.
    AppendHex4(text, static_cast<int>(peak) + (k * 37) % 300);
    AppendHex4(text, -((k * 53) % 200));
  }
  return text + "Q";
}

MemorySizes OwnMemory() {
  MemorySizes sizes;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") status >> sizes.PeakKiB;
    else if (key == "VmRSS:") status >> sizes.ResidentKiB;
    // Skips the rest of the line, so that the next word read is a key.
    status.ignore(1 << 12, '\n');
  }
  return sizes;
}

}  // namespace marlix::bench
