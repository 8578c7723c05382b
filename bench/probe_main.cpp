// marlix-bench-probe: the program's own application object with the hooks the system
// benchmarks time it by. Each mode prints one result line on standard output:
//   startup            starts as the program does, types Enter, prints "prompt" once the
//                      board's prompt is in the console
//   flood MARKER [LOG] prints "ready" once the window is up on its line, then "done" once the
//                      console shows MARKER; stays until it is stopped. With LOG, the session
//                      is logged raw to that file meanwhile
//   pace MARKER [LOG]  the same for text that comes at a line's pace: looks for MARKER only
//                      when the console's text has changed, so that the looking adds no
//                      wake-ups of its own to the program measured
//   scope SECONDS [fast]
//                      opens the oscilloscope, starts it in recurrent sweep (at the Fast pace
//                      with "fast") and prints "scope FRAMES SECONDS" for the frames drawn
//                      after the first one
//   memory N1 N2       draws N2 oscilloscope frames in the real dialog on an in-memory line and
//                      prints "memory PEAK1 RSS1 PEAK2 RSS2" (KiB) after N1 and after N2 frames

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_data.h"
#include "board_link.h"
#include "console_edit.h"
#include "controls_menu.h"
#include "dialog_controls.h"
#include "line_store.h"
#include "marlix_app.h"
#include "marlix_window.h"
#include "memory_device.h"
#include "quiet_desktop.h"
#include "scope_dialog.h"
#include "tick_clock.h"

namespace marlix::bench {
namespace {

using Clock = std::chrono::steady_clock;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void PressEnter(QWidget* widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(widget, &release);
}

int Startup(int argc, char** argv) {
  TMarlixApp app(QStringLiteral("Marlix"), argc, argv);
  app.InitMainWindow();
  TMarlixWindow* window = app.MainWindow();
  if (!window->Line().IsOpen() || !window->Console()) return 1;
  TConsoleEdit* console = window->Console();
  QObject::connect(console, &TConsoleView::TextShown, &app, [&] {
    if (console->Model().Text().find("Marlix> ") == std::string::npos) return;
    console->repaint();
    Say("prompt");
    app.exit(0);
  });
  QTimer::singleShot(0, &app, [console] { PressEnter(console); });
  return app.exec();
}

/** The program's window up on its line, with the session logged raw to log when one is given;
    its console, or null when the line or the log did not open. */
TConsoleEdit* ConsoleOnLine(TMarlixApp& app, const char* log) {
  app.InitMainWindow();
  TMarlixWindow* window = app.MainWindow();
  if (!window->Line().IsOpen() || !window->Console()) return nullptr;
  if (log && !window->ConsoleCommands().StartLog(log, TLogForm::Raw)) return nullptr;
  return window->Console();
}

/** Whether what the view shows is the console's text, every byte of it. */
bool ShowsTheModel(const TConsoleEdit& console, const QString& shown) {
  TLineStore fresh;
  fresh.Replace(0, 0, console.Model().Text());
  return shown == QString::fromStdString(fresh.ShownText({0, 0}, {fresh.LastLine(), UINT32_MAX}));
}

int Flood(int argc, char** argv, const std::string& marker, const char* log) {
  TMarlixApp app(QStringLiteral("Marlix"), argc, argv);
  TConsoleEdit* console = ConsoleOnLine(app, log);
  if (!console) return 1;
  // The model's last bytes are looked at on a timer, cheap at any size; the whole text that the
  // view shows is built once, when the marker has come. Building it on every look would cost
  // the probe more than the console, and slow the reading it measures.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &app, [&] {
    const std::string& text = console->Model().Text();
    const size_t from = text.size() > marker.size() + 64 ? text.size() - marker.size() - 64 : 0;
    if (text.find(marker, from) == std::string::npos || console->ViewLags()) return;
    const QString shown = console->DisplayedText();
    if (!shown.contains(QString::fromStdString(marker))) return;
    look.stop();
    console->repaint();
    Say(ShowsTheModel(*console, shown) ? "done" : "mismatch");
  });
  look.start(10);
  QTimer::singleShot(0, &app, [] { Say("ready"); });
  return app.exec();
}

int Pace(int argc, char** argv, const std::string& marker, const char* log) {
  TMarlixApp app(QStringLiteral("Marlix"), argc, argv);
  TConsoleEdit* console = ConsoleOnLine(app, log);
  if (!console) return 1;
  const QString wanted = QString::fromStdString(marker);
  bool said = false;
  bool looking = false;
  // Whether the view shows the whole feed is asked once the change in hand is over, when the
  // view has taken all of the reception.
  const auto look = [&] {
    looking = false;
    if (said || console->ViewLags()) return;
    const QString shown = console->DisplayedText();
    if (!shown.contains(wanted)) return;
    said = true;
    console->repaint();
    Say(ShowsTheModel(*console, shown) ? "done" : "mismatch");
  };
  QObject::connect(console, &TConsoleView::TextShown, &app, [&] {
    // The model's last bytes first: cheap enough for every change.
    const std::string& text = console->Model().Text();
    const size_t from = text.size() > marker.size() + 64 ? text.size() - marker.size() - 64 : 0;
    if (said || looking || text.find(marker, from) == std::string::npos) return;
    looking = true;
    QTimer::singleShot(0, &app, look);
  });
  QTimer::singleShot(0, &app, [] { Say("ready"); });
  return app.exec();
}

int Scope(int argc, char** argv, double seconds, bool fast) {
  TMarlixApp app(QStringLiteral("Marlix"), argc, argv);
  app.InitMainWindow();
  TMarlixWindow* window = app.MainWindow();
  if (!window->Line().IsOpen()) return 1;
  int firstCount = -1, lastCount = -1;
  Clock::time_point first, last;
  bool started = false;
  QTimer sample;
  QObject::connect(&sample, &QTimer::timeout, &app, [&] {
    auto* scope = qobject_cast<TScopeDialog*>(QApplication::activeModalWidget());
    if (!scope) return;
    if (!started) {
      started = true;
      scope->SetFast(fast);
      scope->Control<QPushButton>(test::kPlotDialogStart)->click();  // Start
      return;
    }
    const int drawn = scope->FramesDrawn();
    if (drawn == 0 || drawn == lastCount) return;
    const Clock::time_point now = Clock::now();
    if (firstCount < 0) {
      firstCount = drawn;
      first = now;
    }
    lastCount = drawn;
    last = now;
    if (std::chrono::duration<double>(last - first).count() >= seconds) {
      sample.stop();
      scope->Exit();
    }
  });
  sample.start(5);
  QTimer::singleShot(0, &app, [&] {
    window->Dispatch(kCmScope);
    const double span = std::chrono::duration<double>(last - first).count();
    Say("scope " + std::to_string(lastCount - firstCount) + " " + std::to_string(span));
    app.exit(0);
  });
  return app.exec();
}

int Memory(int argc, char** argv, long first, long total) {
  QApplication app(argc, argv);
  QuietDesktop desktop;
  MemoryPort port;
  MemoryDevice& device = port.Device();
  device.Queue("R\r\nMarlix> ");
  device.Queue("P");
  auto scope = std::make_unique<TScopeDialog>(nullptr, port.Line(), "DIALOG_OSC");
  if (scope->StartupResult != 0) return 1;
  scope->show();
  QApplication::processEvents();
  device.Queue(std::string(1, kScopeDigit));
  scope->Poll();
  scope->Control<QPushButton>(test::kPlotDialogStart)->click();  // Start
  const std::string frame = ScopeFrameText();
  MemorySizes atFirst;
  for (long n = 1; n <= total; ++n) {
    device.Queue(frame.substr(0, 1152));
    device.Queue(frame.substr(1152));
    const int before = scope->FramesDrawn();
    for (int tick = 0; tick < 8 && scope->FramesDrawn() == before; ++tick) scope->Poll();
    QApplication::processEvents();
    if (n == first) atFirst = OwnMemory();
  }
  const MemorySizes atEnd = OwnMemory();
  if (scope->FramesDrawn() < total) return 1;
  Say("memory " + std::to_string(atFirst.PeakKiB) + " " + std::to_string(atFirst.ResidentKiB) + " " +
      std::to_string(atEnd.PeakKiB) + " " + std::to_string(atEnd.ResidentKiB));
  return 0;
}

}  // namespace
}  // namespace marlix::bench

int main(int argc, char** argv) {
  using namespace marlix::bench;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string mode = argc > 1 ? argv[1] : "";
  int qtArgc = 1;
  if (mode == "startup") return Startup(qtArgc, argv);
  if (mode == "flood" && argc > 2) return Flood(qtArgc, argv, argv[2], argc > 3 ? argv[3] : nullptr);
  if (mode == "pace" && argc > 2) return Pace(qtArgc, argv, argv[2], argc > 3 ? argv[3] : nullptr);
  if (mode == "scope" && argc > 2)
    return Scope(qtArgc, argv, std::atof(argv[2]), argc > 3 && std::string(argv[3]) == "fast");
  if (mode == "memory" && argc > 3) return Memory(qtArgc, argv, std::atol(argv[2]), std::atol(argv[3]));
  std::fprintf(stderr, "usage: marlix-bench-probe startup | flood MARKER [LOG] | pace MARKER [LOG] | scope SECONDS [fast] | memory N1 N2\n");
  return 2;
}
