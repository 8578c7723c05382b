#pragma once
// The board's spectrum analyzer program: it answers each settings line from the host with the
// spectrum of the selected input, 256 bins of a real and an imaginary part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "board_program.h"
#include "board_signals.h"
#include "board_time.h"
#include "frame_program.h"
#include "instrument_line.h"
#include "real_fft.h"

namespace marlix::board {

/** One settings line of the spectrum analyzer, as the board reads its five fields. The host
    sends 0, 1 and 1 in the first, second and fifth fields; the board does not read them. */
struct SpectrumSettings {
  uint32_t spanStep = 10;  // field value + 1: 1 to 65536
  int input = 5;           // bits 0 to 2 of the input word
  int gainCode = 4;        // bits 3 to 5 of the input word; the other bits are not read

  /** The settings of a line's fields: -, -, span step less one, input word, -. */
  static SpectrumSettings FromFields(const InstrumentLineReader::Fields& fields);
  /** Volts per division of the host's display for the gain code: 1.6 for code 3, halving with
      each code above (code 6 is 0.2) and doubling with each below. */
  double VoltsPerDiv() const;
  /** Hertz per division of the host's display: 3900 at span step 1, inversely with the step. */
  double HzPerDiv() const;
  /** The width of one bin: the display's 8 divisions hold the 256 bins. */
  double BinWidthHz() const;
  /** The sample rate: SpectrumFrame::kSamples bins' widths, so that bin k of the transform
      lies at k bin widths. */
  double SampleRateHz() const;
};

/** A frame as the spectrum analyzer sends it. */
struct SpectrumFrame {
  static constexpr size_t kBins = 256;
  /** Samples transformed for a frame: the transform has 2048 bins, of which the frame keeps
      the lowest 256, so that what lies beyond the span cannot fold back into them (below). */
  static constexpr size_t kSamples = 16 * kBins;
  /** Readings averaged into each sample, spread evenly over two sample periods (below). */
  static constexpr size_t kReadingsPerSample = 8;
  /** Display units the host draws to a division (75 pixels of 109). */
  static constexpr double kUnitsPerDiv = 75.0 * 109.0;

  /** The real and the imaginary part of bin 0, then of bin 1, and so on, as they are sent. */
  std::array<int16_t, 2 * kBins> parts{};

  int16_t Re(size_t bin) const { return parts[2 * bin]; }
  int16_t Im(size_t bin) const { return parts[2 * bin + 1]; }
};

/**
 * The spectrum of the input over kSamples samples taken 1 / SampleRateHz() apart from signal
 * time *from on, under a Hann window, transformed by fft (of kSamples points); *from moves to
 * where the next frame's samples begin, one bin width's reciprocal later.
 *
 * What a sampled spectrum shows of frequencies it cannot represent is kept small in two ways.
 * The sample rate is 8 times what the 256 bins need, so that the transform reaches 8 spans
 * wide and nothing below 15/16 of the sample rate folds back into the bins that are kept. And
 * each sample is the input read kReadingsPerSample times a sample period and averaged with
 * triangular weights over the two periods about it, a filter that nulls the frequencies near
 * whole multiples of the sample rate, which would fold back (for the 1 kHz sine at the
 * narrowest span, 20 sample rates up, to less than a five-thousandth). The filter lowers the
 * kept bins by 1.3 % at most.
 *
 * Scale: every bin alike, so that a sine of peak amplitude A volts centred on a bin makes that
 * bin's magnitude A / VoltsPerDiv() divisions of kUnitsPerDiv: the host's linear display shows
 * the sine's amplitude against its volts per division as the oscilloscope shows its crest.
 * The window spreads a sine over the four bins nearest its frequency, its main lobe; beyond them
 * each bin has less than 3 % of the sine's own magnitude, and from three and a half bins off
 * less than 1 %. A steady voltage D makes bin 0 what a sine of 2 D volts peak makes its bin,
 * and bin 1 minus half of that. Each part is rounded and clamped to -32768 to 32767.
 */
SpectrumFrame AcquireSpectrumFrame(const TBoardSignals& signals, const SpectrumSettings& settings, BoardTime* from,
                                   RealFft& fft);

/**
 * The spectrum analyzer program, started by "P2": each command line, "P" and 20 hex digits, is
 * answered with one frame: for each of the 256 bins its real and its imaginary part as four hex
 * digits each, then "Q", 2049 bytes, paced and queued as FrameProgram says.
 *
 * A frame's samples follow the previous frame's as FrameProgram says (at the narrowest span one
 * frame covers 82 seconds of signal). The frame is sent at once rather than after its stretch of
 * signal has gone by: the host waits for it without a time-out.
 */
class SpectrumProgram final : public FrameProgram {
 public:
  static constexpr size_t kFrameBytes = 8 * SpectrumFrame::kBins + 1;

  SpectrumProgram() : FrameProgram(5, kFrameBytes) {}
  void Start(BoardPort& board) override;

 private:
  std::string MakeFrame(BoardPort& board, const InstrumentLineReader::Fields& fields, BoardTime* from) override;

  std::unique_ptr<RealFft> fft_;  // made at the start, not for every program the monitor asks about
};

}  // namespace marlix::board
