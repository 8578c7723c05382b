// The instruments' frame receiver fed reads of the line, and every frame it hands out parsed,
// drawn and read out as the oscilloscope does and as the spectrum analyzer does. Each run starts
// a receiver for the oscilloscope's or the spectrum analyzer's start digit.
//
// Input: a set-up byte (bit 0 the start digit, bits 1 and 2 the oscilloscope's gain step, bit 3
// the spectrum's logarithmic scale, bits 4 and 5 its persistence mode), then operations, each
// an opcode byte and its arguments (see Step()).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board_link.h"
#include "frame_receiver.h"
#include "fuzz_check.h"
#include "plot_canvas.h"
#include "recording_desktop.h"
#include "scope_measure.h"
#include "scope_model.h"
#include "scope_readout.h"
#include "scripted_device.h"
#include "spectrum_model.h"
#include "spectrum_readout.h"

namespace {

using marlix::FrameReceiver;
using marlix::fuzz::Check;
using marlix::fuzz::FuzzInput;

enum Op : uint8_t {
  kPoll,      // u16 length (reads take at most 4000), a text repeated to it; the bytes arrive, one tick
  kPollIdle,  // a tick on which nothing arrives
  kTake,      // u16 length, a text repeated to it, given to the state machine directly
  kClear,     // a new command line: what was received is thrown away
  kOpCount
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
}

// Four hex digits as a signed 16-bit value.
int16_t HexValue(std::string_view four) {
  unsigned value = 0;
  for (const char c : four) value = value * 16 + static_cast<unsigned>(HexDigit(c));
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// The receiver as its contract describes it, kept beside the real one: the text it must hold
// and the state it must be in after every step.
class ExpectedReceiver {
 public:
  explicit ExpectedReceiver(char digit) : digit_(digit) {}

  void Take(std::string_view bytes) {
    if (bytes.empty()) return;
    if (state == marlix::RX_WAIT_START) {
      const size_t at = bytes.find(digit_);
      if (at == std::string_view::npos) return;
      text.clear();
      Store(bytes.substr(at + 1));
      state = text.size() <= marlix::kFrameChars ? marlix::RX_COLLECTING : marlix::RX_FRAME_READY;
    } else if (state == marlix::RX_COLLECTING) {
      Store(bytes);
      if ((!text.empty() && text.back() == 'Q') || text.size() > marlix::kFrameChars) state = marlix::RX_FRAME_READY;
    }
  }
  /** One tick's read of what the line holds; true when a ready frame is handed out. */
  bool Poll() {
    const size_t n = std::min(pending_.size(), static_cast<size_t>(marlix::kRxReadMax));
    const std::string read = pending_.substr(0, n);
    pending_.erase(0, n);
    if (state == marlix::RX_FRAME_READY) return true;
    Take(read);
    return false;
  }
  void Arrive(std::string_view bytes) { pending_ += bytes; }
  void FrameDone() {
    state = marlix::RX_COLLECTING;
    text.clear();
  }
  void Clear() { text.clear(); }

  uint16_t state = marlix::RX_WAIT_START;
  std::string text;

 private:
  // Text is taken up to a NUL, and only as far as 2099 characters.
  void Store(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    text.append(bytes.substr(0, marlix::kFrameTextSize - 1 - text.size()));
  }

  char digit_;
  std::string pending_;
};

// The oscilloscope's client area, around its plot area.
constexpr int kCanvasWidth = 640;
constexpr int kCanvasHeight = 330;

class FrameRun {
 public:
  FrameRun(char digit, int vertStep, bool logAmp, marlix::Persistence persistence)
      : receiver_(digit),
        expected_(digit),
        canvas_(kCanvasWidth, kCanvasHeight),
        vertStep_(vertStep),
        logAmp_(logAmp),
        persistence_(persistence) {}

  void Step(FuzzInput& in) {
    const uint16_t before = receiver_.RxState();
    switch (in.Byte() % kOpCount) {
      case kPoll: {
        const std::string bytes = in.Run();
        if (!bytes.empty()) port_->Feed(bytes);
        expected_.Arrive(bytes);
        Poll();
        break;
      }
      case kPollIdle:
        Poll();
        break;
      case kTake: {
        const std::string bytes = in.Run();
        receiver_.Take(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        expected_.Take(bytes);
        break;
      }
      case kClear:
        receiver_.Clear();
        expected_.Clear();
        Check(receiver_.FrameText().empty() && receiver_.RxState() == before, "a clear empties the text only");
        break;
      default:
        break;
    }
    CheckState(before);
  }

 private:
  void Poll() {
    const bool handedOut = receiver_.Poll(line_);
    Check(handedOut == expected_.Poll(), "a ready frame is handed out on the next tick, and only then");
    if (!handedOut) return;
    Parse(receiver_.FrameText());
    receiver_.FrameDone();
    expected_.FrameDone();
    Check(receiver_.RxState() == marlix::RX_COLLECTING && receiver_.FrameText().empty(),
          "a drawn frame makes room for the next");
  }

  // The oscilloscope's samples of a frame: one for each whole group of four hex digits, in
  // order, with the group's value, drawn within the canvas.
  void Parse(std::string_view text) {
    const std::vector<marlix::ScopeSample> samples = marlix::ParseScopeFrame(text);
    Check(samples.size() <= static_cast<size_t>(marlix::kScopeSamples), "a frame gives at most 512 samples");
    int last = -1;
    for (const marlix::ScopeSample& sample : samples) {
      Check(sample.Index > last && sample.Index < marlix::kScopeSamples, "samples come in order, within the frame");
      last = sample.Index;
      const size_t at = 4 * static_cast<size_t>(sample.Index);
      Check(at + 4 <= text.size(), "a sample comes from received text");
      unsigned value = 0;
      for (size_t k = 0; k < 4; ++k) {
        const int digit = HexDigit(text[at + k]);
        Check(digit >= 0, "a sample comes from four hex digits");
        value = value * 16 + static_cast<unsigned>(digit);
      }
      Check(sample.Value == static_cast<int16_t>(static_cast<uint16_t>(value)), "a sample is its group's value");
    }
    // Every group of four hex digits gives its sample.
    const size_t whole = std::min(text.size() / 4, static_cast<size_t>(marlix::kScopeSamples));
    size_t hexGroups = 0;
    for (size_t i = 0; i < whole; ++i) {
      bool hex = true;
      for (size_t k = 0; k < 4; ++k) hex = hex && HexDigit(text[4 * i + k]) >= 0;
      hexGroups += hex ? 1 : 0;
    }
    Check(samples.size() == hexGroups, "every group of four hex digits gives its sample");
    for (const marlix::ScopeSample& sample : samples)
      canvas_.SetPixel(64 + sample.Index, marlix::SampleY(sample.Value), marlix::kPlotNothing);
    marlix::DrawScopeSamples(canvas_, samples);
    for (const marlix::ScopeSample& sample : samples) {
      const int y = marlix::SampleY(sample.Value);
      Check(y >= 10 && y <= 310, "a sample's row lies in the plot area");
      Check(canvas_.Pixel(64 + sample.Index, y) == marlix::kPlotGreen, "a sample is drawn as a green pixel");
    }

    // The readout of the frame.
    const auto stats = marlix::StatsOf(samples, vertStep_);
    Check(stats.has_value() == !samples.empty(), "a frame with samples has extremes");
    if (stats) Check(stats->MinVolts <= stats->MaxVolts, "the minimum is not above the maximum");
    const std::string csv = marlix::SamplesCsv(samples, vertStep_, 10, "# settings");
    Check(static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n')) == samples.size() + 2,
          "the CSV has a comment, a header and a line a sample");
    const auto measured = marlix::MeasureScopeFrame(samples, vertStep_, 10);
    Check(measured.has_value() == !samples.empty(), "a frame with samples is measured");
    if (measured) {
      Check(measured->MinVolts <= measured->MeanVolts + 1e-9 && measured->MeanVolts <= measured->MaxVolts + 1e-9,
            "the mean lies between the extremes");
      Check(measured->RmsVolts + 1e-9 >= std::fabs(measured->MeanVolts), "the RMS is at least the mean's size");
      if (measured->DutyCycle) Check(*measured->DutyCycle >= 0 && *measured->DutyCycle <= 1, "a duty cycle is a share");
      if (measured->FrequencyHz) Check(*measured->FrequencyHz > 0, "a frequency is positive");
    }
    (void)marlix::MeasurementText(measured, vertStep_);
    (void)marlix::ReadoutText(stats, std::nullopt);

    ParseSpectrum(text);
  }

  // The spectrum analyzer's bins of a frame: from bin 0 on, as far as the text holds bins whose
  // parts can be read, and every bin of eight hex digits among them with its two values.
  void ParseSpectrum(std::string_view text) {
    const std::vector<marlix::SpectrumBin> bins = marlix::ParseSpectrumFrame(text);
    const size_t whole = std::min(text.size() / 8, static_cast<size_t>(marlix::kSpectrumBins));
    Check(bins.size() <= whole, "a bin comes from eight received characters");
    size_t next = 0;  // the bin that the text holds next
    for (const marlix::SpectrumBin& bin : bins) {
      const auto k = static_cast<size_t>(bin.Index);
      Check(k >= next && k < whole, "bins come in their order, each from eight received characters");
      for (; next < k; ++next) Check(!IsHex(text.substr(8 * next, 8)), "a bin of hex digits is never left out");
      if (IsHex(text.substr(8 * k, 8))) {
        Check(bin.Re == HexValue(text.substr(8 * k, 4)) && bin.Im == HexValue(text.substr(8 * k + 4, 4)),
              "a bin of hex digits has their values");
      }
      next = k + 1;
    }
    for (; next < whole; ++next) Check(!IsHex(text.substr(8 * next, 8)), "a bin of hex digits is never left out");

    const std::array<int16_t, marlix::kSpectrumBins> heldBefore = spectrum_.HoldBuf;
    const std::vector<marlix::SpectrumPoint> points = spectrum_.Display(bins, logAmp_, persistence_);
    Check(points.size() == bins.size(), "every bin is displayed");
    for (size_t k = 0; k < points.size(); ++k) {
      const marlix::SpectrumPoint& point = points[k];
      Check(point.Index == bins[k].Index && point.Re == bins[k].Re && point.Im == bins[k].Im, "a point is its bin");
      const int64_t square = int64_t{point.Re} * point.Re + int64_t{point.Im} * point.Im;
      const int64_t m = point.Magnitude;
      Check(m >= 0 && m <= 46340 && m * m <= square && (m + 1) * (m + 1) > square,
            "a magnitude is the square root of re x re + im x im, truncated");
      Check(point.Value >= 0 && point.Value <= marlix::kFullScale, "a display value lies within full scale");
      // The persistence of the bin, from what it held before this frame.
      const int16_t fresh = marlix::AmplitudeValue(point.Magnitude, logAmp_);
      const int32_t before = heldBefore[static_cast<size_t>(point.Index)];
      const int16_t held = spectrum_.HoldBuf[static_cast<size_t>(point.Index)];
      switch (persistence_) {
        case marlix::Persistence::Off:
          Check(point.Value == fresh && held == before, "without persistence a bin shows itself and holds nothing");
          break;
        case marlix::Persistence::MaxHold:
          Check(point.Value == std::max<int32_t>(before, fresh) && held == point.Value,
                "Max Hold shows and keeps the larger of the held value and the bin");
          break;
        case marlix::Persistence::Integrate:
          Check(point.Value == ((15 * before) >> 4) + (int32_t{fresh} >> 4) && held == point.Value,
                "Integrate shows and keeps 15/16 of the held value and 1/16 of the bin");
          break;
      }
    }
    for (const int16_t held : spectrum_.HoldBuf) Check(held >= 0, "held values are never negative");

    // Only the pixels looked at are wiped beforehand: clearing the whole canvas for every frame
    // would take most of the run.
    for (const marlix::SpectrumPoint& point : points)
      canvas_.SetPixel(marlix::BinX(point.Index), marlix::BinY(point.Value), marlix::kPlotNothing);
    marlix::DrawSpectrum(canvas_, points);
    for (size_t k = 0; k + 1 < points.size(); ++k) {
      const int x = marlix::BinX(points[k].Index);
      const int y = marlix::BinY(points[k].Value);
      Check(y >= 10 && y <= 310, "a bin's row lies in the plot area");
      Check(canvas_.Pixel(x, y) == marlix::kPlotGreen, "the spectrum's line passes through each bin");
    }

    const std::optional<marlix::SpectrumPoint> peak = marlix::PeakOf(points);
    Check(peak.has_value() == !points.empty(), "a spectrum with bins has a peak");
    for (const marlix::SpectrumPoint& point : points) {
      if (!peak) break;
      Check(point.Value < peak->Value || (point.Value == peak->Value && point.Index >= peak->Index),
            "the peak is the largest value, the lowest bin among equals");
    }
    (void)marlix::PeakText(peak);
    const std::string csv = marlix::SpectrumCsv(points, 10, "# settings");
    Check(static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n')) == points.size() + 2,
          "the spectrum's CSV has a comment, a header and a line a bin");
  }

  void CheckState(uint16_t before) {
    const uint16_t state = receiver_.RxState();
    Check(state == marlix::RX_WAIT_START || state == marlix::RX_COLLECTING || state == marlix::RX_FRAME_READY,
          "the receiver is in one of its three states");
    Check(before == marlix::RX_WAIT_START || state != marlix::RX_WAIT_START, "the start digit is waited for only once");
    const std::string_view text = receiver_.FrameText();
    Check(state == expected_.state, "the receiver moves between its states as it should");
    Check(text == expected_.text, "FrameText holds what was received since the frame began");
    Check(text.size() <= marlix::kFrameTextSize - 1, "FrameText holds at most 2099 characters");
    Check(text.find('\0') == std::string_view::npos, "FrameText holds no NUL");
    if (state == marlix::RX_COLLECTING)
      Check(text.size() <= marlix::kFrameChars, "a frame still collecting is not longer than 2048");
  }

  // The scripted line reads the tick clock; a virtual one keeps every run the same.
  marlix::VirtualTickClock clock_{0};
  marlix::TBoardLine line_{clock_};
  marlix::test::ScriptedPort port_{line_};
  FrameReceiver receiver_;
  ExpectedReceiver expected_;
  marlix::PlotCanvas canvas_;  // both instruments draw here; each wipes what it checks first
  int vertStep_;  // the oscilloscope's gain step the readout is in
  marlix::SpectrumModel spectrum_;
  bool logAmp_;
  marlix::Persistence persistence_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t setup = in.Byte();
  const int persistence = setup >> 4 & 3;
  FrameRun run((setup & 1) == 0 ? '1' : '2', 1 << (setup >> 1 & 3), (setup & 8) != 0,
               persistence == 1   ? marlix::Persistence::MaxHold
               : persistence == 2 ? marlix::Persistence::Integrate
                                  : marlix::Persistence::Off);
  while (!in.Done()) run.Step(in);
  return 0;
}
