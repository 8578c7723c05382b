#include "spectrum_program.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace marlix::board {
namespace {

// 3900 Hz a division at span step 1; 8 divisions of 256 bins across.
constexpr double kHzPerDivAtStep1 = 3900.0;
constexpr double kDivisions = 8.0;
// A signal time this far from 0 (about 73 years) starts again from 0, so that the sample times
// after it stay exact to far below a sample period.
constexpr int64_t kSignalTimeLimitNs = int64_t{1} << 61;

double Seconds(BoardTime t) { return static_cast<double>(t.count()) / 1e9; }

int16_t Part(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

}  // namespace

SpectrumSettings SpectrumSettings::FromFields(const InstrumentLineReader::Fields& fields) {
  SpectrumSettings s;
  s.spanStep = uint32_t{fields[2]} + 1;
  s.input = fields[3] & 0x7;
  s.gainCode = (fields[3] >> 3) & 0x7;
  return s;
}

double SpectrumSettings::VoltsPerDiv() const { return std::ldexp(1.6, 3 - gainCode); }

double SpectrumSettings::HzPerDiv() const { return kHzPerDivAtStep1 / spanStep; }

double SpectrumSettings::BinWidthHz() const {
  return HzPerDiv() * kDivisions / static_cast<double>(SpectrumFrame::kBins);
}

double SpectrumSettings::SampleRateHz() const {
  return BinWidthHz() * static_cast<double>(SpectrumFrame::kSamples);
}

SpectrumFrame AcquireSpectrumFrame(const TBoardSignals& signals, const SpectrumSettings& settings, BoardTime* from,
                                   RealFft& fft) {
  constexpr size_t kSamples = SpectrumFrame::kSamples;
  constexpr size_t kPerSample = SpectrumFrame::kReadingsPerSample;
  constexpr size_t kTaps = 2 * kPerSample - 1;
  if (from->count() > kSignalTimeLimitNs || from->count() < -kSignalTimeLimitNs) *from = BoardTime::zero();
  const double readingRateHz = settings.SampleRateHz() * kPerSample;
  const double start = Seconds(*from);

  // Reading m lies at start + (m - kPerSample + 1) reading periods; sample n is centred on
  // reading n * kPerSample + kPerSample - 1, with the kTaps readings about it.
  std::vector<double> readings(kSamples * kPerSample + kTaps - 1);
  for (size_t m = 0; m < readings.size(); ++m) {
    const double offset = static_cast<double>(m) - static_cast<double>(kPerSample - 1);
    readings[m] = signals.Value(settings.input, start + offset / readingRateHz);
  }
  // Triangular weights, kPerSample - |j| for j from -(kPerSample - 1) to kPerSample - 1, which
  // add up to kPerSample squared: two running means of a sample period in a row.
  std::array<double, kTaps> weights{};
  for (size_t j = 0; j < kTaps; ++j) {
    const size_t distance = j < kPerSample ? kPerSample - 1 - j : j - (kPerSample - 1);
    weights[j] = static_cast<double>(kPerSample - distance) / (kPerSample * kPerSample);
  }

  const std::span<double> x = fft.Input();
  for (size_t n = 0; n < kSamples && n < x.size(); ++n) {
    double sample = 0.0;
    for (size_t j = 0; j < kTaps; ++j) sample += weights[j] * readings[n * kPerSample + j];
    // The periodic Hann window: its transform is three lines, so a sine leaks into the bins
    // about its own and hardly further.
    const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kSamples);
    x[n] = window * sample;
  }
  fft.Run();

  // A sine of peak amplitude A centred on bin k gives |X[k]| = A N / 4 under the window (half of
  // the sine at each of +-f, the window's mean of 1/2).
  const double scale = 4.0 / kSamples * SpectrumFrame::kUnitsPerDiv / settings.VoltsPerDiv();
  const std::span<const std::complex<double>> bins = fft.Output();
  SpectrumFrame frame;
  for (size_t k = 0; k < SpectrumFrame::kBins && k < bins.size(); ++k) {
    frame.parts[2 * k] = Part(bins[k].real() * scale);
    frame.parts[2 * k + 1] = Part(bins[k].imag() * scale);
  }
  *from += BoardTime{std::llround(1e9 / settings.BinWidthHz())};
  return frame;
}

void SpectrumProgram::Start(BoardPort& board) {
  FrameProgram::Start(board);
  fft_ = std::make_unique<RealFft>(SpectrumFrame::kSamples);
}

std::string SpectrumProgram::MakeFrame(BoardPort& board, const InstrumentLineReader::Fields& fields, BoardTime* from) {
  if (!fft_) fft_ = std::make_unique<RealFft>(SpectrumFrame::kSamples);
  const SpectrumFrame frame =
      AcquireSpectrumFrame(board.Signals(), SpectrumSettings::FromFields(fields), from, *fft_);
  return EncodeInstrumentFrame(frame.parts);
}

}  // namespace marlix::board
