// Frames: the time to receive, parse and draw one instrument frame into the plot picture, as a
// share of the 100 ms tick on which the instruments read the line. A frame arrives as a
// 115200-baud line brings it, over two ticks' reads, and is drawn on the tick after it
// completed; the drawn frame asks for the next one. Once through the toolkit-free receiver,
// model and canvas, once through the real dialog on the offscreen platform, painted.

#include <QApplication>
#include <QPushButton>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_data.h"
#include "bench_main.h"
#include "board_link.h"
#include "command_line.h"
#include "desktop_services.h"
#include "dialog_controls.h"
#include "frame_receiver.h"
#include "memory_device.h"
#include "plot_area.h"
#include "plot_canvas.h"
#include "scope_dialog.h"
#include "scope_model.h"
#include "spectrum_dialog.h"
#include "spectrum_model.h"
#include "tick_clock.h"

namespace marlix::bench {
namespace {

// What a 115200-baud line brings in one tick of 100 ms.
constexpr size_t kTickBytes = 1152;
// The dialogs' client area at 2 pixels a dialog unit.
constexpr int kCanvasWidth = 630;
constexpr int kCanvasHeight = 450;

void QueueFrame(MemoryDevice& device, const std::string& frame) {
  for (const std::string& piece : Receptions(frame, kTickBytes)) device.Queue(piece);
}

void SetShareCounter(benchmark::State& state) {
  // Seconds per frame over the tick: the rate of frames, inverted, in ticks.
  state.counters["tick_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTickSeconds,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Reads until a frame is ready (at most the ticks it spans, plus the tick it is drawn on). */
bool PollUntilReady(FrameReceiver& receiver, TBoardLine& line) {
  for (int tick = 0; tick < 8; ++tick)
    if (receiver.Poll(line)) return true;
  return false;
}

/** One round a frame through the core: the frame comes in on the memory device, is found by the
    receiver, drawn by draw (which returns how many points it drew), and the command line of
    fields(model) asks for the next one. */
template <class Model, class Draw, class Fields>
void FrameCore(benchmark::State& state, char digit, const std::string& frame, Draw draw, Fields fields) {
  MemoryPort port;
  FrameReceiver receiver(digit);
  receiver.Take(std::span(reinterpret_cast<const uint8_t*>(&digit), 1));
  Model model;
  PlotCanvas canvas(kCanvasWidth, kCanvasHeight);
  size_t drawn = 0;
  for (auto _ : state) {
    QueueFrame(port.Device(), frame);
    if (!PollUntilReady(receiver, port.Line())) {
      state.SkipWithError("no frame");
      break;
    }
    drawn += draw(canvas, model, receiver.FrameText());
    receiver.FrameDone();
    receiver.Clear();
    SendCommandLine(port.Line(), fields(model));
  }
  benchmark::DoNotOptimize(drawn);
  SetShareCounter(state);
}

void BM_ScopeFrameCore(benchmark::State& state) {
  FrameCore<ScopeModel>(
      state, kScopeDigit, ScopeFrameText(),
      [](PlotCanvas& canvas, const ScopeModel& model, std::string_view frameText) {
        DrawScopePlotArea(canvas, model.TriggerLevel);
        const std::vector<ScopeSample> samples = ParseScopeFrame(frameText);
        DrawScopeSamples(canvas, samples);
        return samples.size();
      },
      [](const ScopeModel& model) { return model.CommandFields(true, true); });
}

void BM_SpectrumFrameCore(benchmark::State& state) {
  FrameCore<SpectrumModel>(
      state, kSpectrumDigit, SpectrumFrameText(),
      [](PlotCanvas& canvas, SpectrumModel& model, std::string_view frameText) {
        DrawGraticule(canvas);
        const std::vector<SpectrumPoint> points = model.Display(ParseSpectrumFrame(frameText), false, Persistence::Off);
        DrawSpectrum(canvas, points);
        return points.size();
      },
      [](const SpectrumModel& model) { return model.CommandFields(); });
}

/** Builds an instrument dialog on the memory device: the handshake is answered, and its waits
    pass on the port's virtual clock. Shown, so that it paints. */
template <class Dialog>
std::unique_ptr<Dialog> OpenDialog(MemoryPort& port, const char* resource, char digit) {
  MemoryDevice& device = port.Device();
  device.Queue("R\r\nMarlix> ");
  device.Queue("P");
  auto dialog = std::make_unique<Dialog>(nullptr, port.Line(), resource);
  dialog->show();
  QApplication::processEvents();
  // The monitor's echo of the start digit, which the receiver waits for.
  device.Queue(std::string(1, digit));
  dialog->Poll();
  return dialog;
}

template <class Dialog>
void DialogFrames(benchmark::State& state, const char* resource, char digit, const std::string& frame) {
  MemoryPort port;
  std::unique_ptr<Dialog> dialog = OpenDialog<Dialog>(port, resource, digit);
  if (dialog->StartupResult != 0) {
    state.SkipWithError("handshake failed");
    return;
  }
  // Start, through its button.
  dialog->template Control<QPushButton>(test::kPlotDialogStart)->click();
  for (auto _ : state) {
    QueueFrame(port.Device(), frame);
    const size_t before = port.Device().Written();
    // The ticks that bring the frame, then the one that draws it and sends the next line.
    for (int tick = 0; tick < 8 && port.Device().Written() == before; ++tick) dialog->Poll();
    QApplication::processEvents();
  }
  SetShareCounter(state);
}

void BM_ScopeFrameDialog(benchmark::State& state) {
  DialogFrames<TScopeDialog>(state, "DIALOG_OSC", kScopeDigit, ScopeFrameText());
}

void BM_SpectrumFrameDialog(benchmark::State& state) {
  DialogFrames<TSpectrumDialog>(state, "DIALOG_SPA", kSpectrumDigit, SpectrumFrameText());
}

}  // namespace
}  // namespace marlix::bench

int main(int argc, char** argv) {
  using namespace marlix::bench;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  marlix::StderrDesktopServices quiet;
  marlix::InstallDesktop(&quiet);
  return RunBenchmarks(argc, argv, [] {
    Sized(benchmark::RegisterBenchmark("frames/scope_core", BM_ScopeFrameCore));
    Sized(benchmark::RegisterBenchmark("frames/scope_dialog", BM_ScopeFrameDialog));
    Sized(benchmark::RegisterBenchmark("frames/spectrum_core", BM_SpectrumFrameCore));
    Sized(benchmark::RegisterBenchmark("frames/spectrum_dialog", BM_SpectrumFrameDialog));
  });
}
