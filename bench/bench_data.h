#pragma once
// What the benchmarks feed the program: the text of a console flood and whole instrument
// frames as the board sends them.

#include <cstddef>
#include <string>
#include <vector>

namespace marlix::bench {

/** The line rate of the fastest configured line, 921600 baud at 10 bits a character. */
constexpr double kLineBytesPerSecond = 921600.0 / 10.0;
/** The main window's timer period, on which the instruments read the line. */
constexpr double kTickSeconds = 0.100;
/** The PC tick on which the waits of the link are paced. */
constexpr double kPcTickSeconds = 65536.0 / 1193182.0;

/** Monitor-like text: numbered lines of printable characters, each ended by CR LF. */
std::string FloodText(size_t bytes);
/** The same lines with SGR colours in every one: the number green, the "ok" bold red. */
std::string StyledFloodText(size_t bytes);
/** The text cut into receptions of at most size bytes, as successive reads bring it. */
std::vector<std::string> Receptions(const std::string& text, size_t size);

/** An oscilloscope frame: 512 samples of a sine as four hex digits each, then "Q". */
std::string ScopeFrameText();
/** A spectrum frame: 256 bins of a real and an imaginary part of four hex digits, then "Q". */
std::string SpectrumFrameText();

/** The current peak (VmHWM) and resident (VmRSS) sizes of this process, in KiB. */
struct MemorySizes {
  long PeakKiB = 0;
  long ResidentKiB = 0;
};
MemorySizes OwnMemory();

}  // namespace marlix::bench
