// Console ingest: how many bytes a second the console takes in, in receptions of 4000 bytes
// (the most one read of the line brings) with the trimming that a full console does, against
// the line rate of 921600 baud. Once for the toolkit-free model, once for the program's Qt
// console on the offscreen platform, fed through a pseudo-terminal: the main window reads each
// reception from the line on its own event loop, which shows the console as it does in a flood;
// and that once more with the session logged raw to a file. The model and the console run at the
// default text limit and at the largest that ConsoleLimit accepts (16 MiB); there the console is
// filled to its limit first, so the run measures a full console that trims a quarter of it now
// and then.
//
// And what the user sees of the window while the line is hard going: how long the event loop
// goes without running at most (the window answering) while the board holds the line off with
// XOFF and the user types, how far the view falls behind the line's own time when the board
// sends a long run of NUL bytes at 921600 baud, and how often the view is updated for each
// frame's time in the flood.

#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_data.h"
#include "bench_main.h"
#include "board_link.h"
#include "comm.h"
#include "console_edit.h"
#include "console_model.h"
#include "marlix_app.h"
#include "marlix_window.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"

namespace marlix::bench {
namespace {

using test::PseudoTerminal;

const std::vector<std::string>& FloodReceptions() {
  static const std::vector<std::string> receptions =
      Receptions(FloodText(64 * TConsoleModel::kMaxReception), TConsoleModel::kMaxReception);
  return receptions;
}

void SetIngestCounters(benchmark::State& state, double bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["x_line"] = benchmark::Counter(bytes / kLineBytesPerSecond, benchmark::Counter::kIsRate);
}

// The text limit of a run: the program's default, or the largest (state.range(0) == 1).
size_t LimitOf(const benchmark::State& state) {
  return state.range(0) == 1 ? TConsoleModel::kMaxTextLimit : TConsoleModel::kDefaultLimit;
}

// Fills the console to its limit with the flood, as a long session leaves it.
void Fill(TConsoleModel& model, const std::vector<std::string>& receptions) {
  for (size_t i = 0; model.Length() + TConsoleModel::kMaxReception <= model.TextLength(); ++i)
    model.Receive(receptions[i % receptions.size()]);
}

void BM_ConsoleModelIngest(benchmark::State& state) {
  const std::vector<std::string>& receptions = FloodReceptions();
  TConsoleModel model;
  model.SetTextLimit(LimitOf(state));
  Fill(model, receptions);
  size_t i = 0;
  double bytes = 0;
  for (auto _ : state) {
    const std::string& r = receptions[i++ % receptions.size()];
    model.Receive(r);
    bytes += static_cast<double>(r.size());
  }
  benchmark::DoNotOptimize(model.Length());
  SetIngestCounters(state, bytes);
}

/** The Qt console fed through the line; with log, the session is logged raw meanwhile. */
void ConsoleViewIngest(benchmark::State& state, bool log) {
  auto& app = *static_cast<TMarlixApp*>(QCoreApplication::instance());
  PseudoTerminal line;
  ScratchDir dir;
  const size_t limit = LimitOf(state);
  dir.WriteIni(line.SlavePath(), 921600,
               limit == TConsoleModel::kDefaultLimit ? "" : "ConsoleLimit=" + std::to_string(limit) + "\n");
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  app.InitMainWindow();
  std::filesystem::current_path(old);
  TMarlixWindow* window = app.MainWindow();
  if (!window->Line().IsOpen() || !window->Console()) {
    state.SkipWithError("the main window did not open its line");
    return;
  }
  if (log && !window->ConsoleCommands().StartLog((dir.Path() / "ingest.raw").string(), TLogForm::Raw)) {
    state.SkipWithError("the log did not open");
    return;
  }
  QApplication::processEvents();
  window->Console()->Model().SetEchoPending(0);
  if (window->Console()->Model().TextLimit() != limit) {
    state.SkipWithError("the console did not take ConsoleLimit");
    window->CloseWindow();
    return;
  }
  if (state.range(0) == 1) {
    Fill(window->Console()->Model(), FloodReceptions());
    QApplication::processEvents();
  }
  // The line is kept full, as in a flood: every read finds a whole reception and more behind
  // it, and each pass of the event loop reads once, as the program does.
  const std::string text = FloodText(64 * TConsoleModel::kMaxReception);
  size_t at = 0;
  double bytes = 0;
  const int updatesBefore = window->Console()->ViewUpdates();
  QElapsedTimer wall;
  wall.start();
  for (auto _ : state) {
    for (int fill = 0; fill < 4; ++fill) {
      const size_t n = line.Offer(std::string_view(text).substr(at));
      if (n == 0) break;
      bytes += static_cast<double>(n);
      at = (at + n) % text.size();
    }
    QApplication::processEvents();
  }
  const double frames = static_cast<double>(wall.elapsed()) / TConsoleEdit::kFrameMs;
  if (window->Console()->Model().Length() == 0) state.SkipWithError("the console read nothing");
  if (log && !window->ConsoleCommands().SessionLog().IsOpen()) state.SkipWithError("the log stopped");
  SetIngestCounters(state, bytes);
  state.counters["updates_per_frame"] = (window->Console()->ViewUpdates() - updatesBefore) / std::max(frames, 1.0);
  window->CloseWindow();
}

/** The program's window on a fresh pseudo-terminal at the baud rate, or nullptr. */
TMarlixWindow* OpenWindow(const PseudoTerminal& line, const ScratchDir& dir, unsigned baud,
                          const std::string& more = {}) {
  auto& app = *static_cast<TMarlixApp*>(QCoreApplication::instance());
  dir.WriteIni(line.SlavePath(), baud, more);
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  app.InitMainWindow();
  std::filesystem::current_path(old);
  TMarlixWindow* window = app.MainWindow();
  if (!window || !window->Line().IsOpen() || !window->Console()) return nullptr;
  QApplication::processEvents();
  window->Console()->Model().SetEchoPending(0);
  return window;
}

/** Runs the event loop for the time, sleeping while nothing happens. */
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The board holds the line off with XOFF and the user types a key every 20 ms: the longest
// time the event loop went without running a 10 ms timer, in milliseconds.
void BM_HeldLineAnswer(benchmark::State& state) {
  const int spanMs = Smoke() ? 500 : 3000;
  for (auto _ : state) {
    PseudoTerminal line;
    ScratchDir dir;
    TMarlixWindow* window = OpenWindow(line, dir, 9600);
    if (!window || !line.UseFlowControl() || !line.Send("\x13")) {
      state.SkipWithError("the main window did not open its line");
      return;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      longest = std::max(longest, clock.elapsed() - last);
      last = clock.elapsed();
    });
    beat.start(10);
    QTimer typist;
    int typed = 0;
    QObject::connect(&typist, &QTimer::timeout, [&] {
      const QString key(QChar('a' + typed++ % 26));
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, key);
      QCoreApplication::sendEvent(window->Console(), &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, key);
      QCoreApplication::sendEvent(window->Console(), &release);
    });
    typist.start(20);
    RunFor(spanMs);
    longest = std::max(longest, clock.elapsed() - last);
    TCommOutState out;
    if (!window->Line().OutState(out) || out.Waiting == 0) state.SkipWithError("the line was not held");
    state.SetIterationTime(static_cast<double>(clock.elapsed()) / 1000.0);
    state.counters["longest_gap_ms"] = static_cast<double>(longest);
    state.counters["typed"] = typed;
    window->CloseWindow();
  }
}

// 400000 NUL bytes and then text, sent at the pace of a 921600-baud line: how long after the
// line's own time the text shows in the console, in seconds.
void BM_NulStreamLag(benchmark::State& state) {
  constexpr double kBytesPerSecond = 92160.0;
  const size_t nuls = Smoke() ? 40000 : 400000;
  for (auto _ : state) {
    PseudoTerminal line;
    ScratchDir dir;
    TMarlixWindow* window = OpenWindow(line, dir, 921600);
    if (!window) {
      state.SkipWithError("the main window did not open its line");
      return;
    }
    const std::string stream = std::string(nuls, '\0') + "HELLO";
    size_t sent = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
      const auto due = std::min(stream.size(), static_cast<size_t>(clock.elapsed() * kBytesPerSecond / 1000.0));
      if (due > sent) sent += line.Offer(std::string_view(stream).substr(sent, due - sent));
    });
    pace.start(5);
    const TConsoleModel& console = window->Console()->Model();
    while (console.Text().find("HELLO") == std::string::npos && clock.elapsed() < 60000) RunFor(1);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    if (console.Text().find("HELLO") == std::string::npos) state.SkipWithError("the text never showed");
    state.SetIterationTime(seconds);
    state.counters["lag_s"] = seconds - static_cast<double>(stream.size()) / kBytesPerSecond;
    window->CloseWindow();
  }
}

/**
 * A full scrollback of the largest limit, 16 MiB of monitor text (styled in every line for
 * argument 1) in the program's console: the resident memory it takes a character above the
 * program's with an empty console, how long a search of all of it takes (a word that is not
 * there, from the end round to the end again, and one at the very top from the bottom), and the
 * longest frame while the view is scrolled from the top to the bottom a screen at a time.
 */
void BM_FullScrollback(benchmark::State& state) {
  PseudoTerminal line;
  ScratchDir dir;
  TMarlixWindow* window =
      OpenWindow(line, dir, 921600, "ConsoleLimit=" + std::to_string(TConsoleModel::kMaxTextLimit) + "\n");
  if (!window) {
    state.SkipWithError("the main window did not open its line");
    return;
  }
  TConsoleEdit* console = window->Console();
  TConsoleModel& model = console->Model();
  window->resize(1000, 700);
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const size_t total = Smoke() ? size_t{1} << 20 : TConsoleModel::kMaxTextLimit;
  const std::string block = state.range(0) == 1 ? StyledFloodText(1 << 20) : FloodText(1 << 20);
  const long empty = OwnMemory().ResidentKiB;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<std::string> pieces = Receptions(block, TConsoleModel::kMaxReception);
    const size_t most = std::min(total, model.TextLength());
    for (size_t i = 0; model.Length() + TConsoleModel::kMaxReception <= most; ++i) {
      console->HoldView();
      model.Receive(pieces[i % pieces.size()]);
      console->ShowAtDisplayRate();
      if (i % 64 == 0) QApplication::processEvents();
    }
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const long full = OwnMemory().ResidentKiB;
    const auto timed = [](auto&& work) {
      const auto start = std::chrono::steady_clock::now();
      work();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    model.CaretToEnd();
    const double missing = timed([&] { benchmark::DoNotOptimize(model.FindShown(U"not in the text", {}, true)); });
    model.CaretToEnd();
    const double top = timed([&] { benchmark::DoNotOptimize(model.FindShown(U"000000 Marlix", {true, false}, true)); });
    // From the top to the bottom a screen at a time, each frame painted at once.
    QScrollBar* bar = console->verticalScrollBar();
    bar->setValue(0);
    console->viewport()->repaint();
    double longest = 0;
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
      longest = std::max(longest, timed([&] {
                           bar->setValue(value);
                           console->viewport()->repaint();
                         }));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.counters["characters"] = static_cast<double>(model.Length());
    state.counters["bytes_per_char"] = static_cast<double>(full - empty) * 1024.0 / static_cast<double>(model.Length());
    state.counters["find_missing_ms"] = missing;
    state.counters["find_top_ms"] = top;
    state.counters["find_ms"] = std::max(missing, top);
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = static_cast<double>(bar->maximum() / std::max(1, bar->pageStep()) + 1);
  }
  window->CloseWindow();
}

void BM_ConsoleViewIngest(benchmark::State& state) { ConsoleViewIngest(state, false); }
void BM_ConsoleViewIngestLogged(benchmark::State& state) { ConsoleViewIngest(state, true); }

}  // namespace
}  // namespace marlix::bench

int main(int argc, char** argv) {
  using namespace marlix::bench;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  marlix::TMarlixApp app(QStringLiteral("Marlix"), argc, argv);
  return RunBenchmarks(argc, argv, [] {
    // Argument 0: the default limit; 1: ConsoleLimit=16777216, run long enough for trims.
    Sized(benchmark::RegisterBenchmark("console_ingest/model", BM_ConsoleModelIngest)->Arg(0));
    Sized(benchmark::RegisterBenchmark("console_ingest/qt_console", BM_ConsoleViewIngest)->Arg(0));
    Sized(benchmark::RegisterBenchmark("console_ingest/qt_console_raw_log", BM_ConsoleViewIngestLogged)->Arg(0));
    benchmark::RegisterBenchmark("console_held_line/answer", BM_HeldLineAnswer)->Iterations(1)->UseManualTime();
    benchmark::RegisterBenchmark("console_nul_stream/lag", BM_NulStreamLag)->Iterations(1)->UseManualTime();
    // Argument 0: plain monitor text; 1: SGR colours in every line.
    for (const int styled : {0, 1})
      benchmark::RegisterBenchmark(styled ? "scrollback_16m/styled" : "scrollback_16m/plain", BM_FullScrollback)
          ->Arg(styled)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    for (auto* b : {benchmark::RegisterBenchmark("console_ingest_16m/model", BM_ConsoleModelIngest),
                    benchmark::RegisterBenchmark("console_ingest_16m/qt_console", BM_ConsoleViewIngest)}) {
      b->Arg(1);
      // A fixed count (smoke, or MARLIX_BENCH_ITERATIONS) excludes a minimum time.
      if (!Smoke() && !std::getenv("MARLIX_BENCH_ITERATIONS")) b->MinTime(3);
      Sized(b);
    }
  });
}
