// marlix-capture: takes frames of the board's oscilloscope or spectrum analyzer from the command
// line, for scripts and CI jobs on a bench machine. The same programs, frames, measurements and
// files as the instrument dialogs, without a window.

#include <poll.h>

#include <QByteArray>
#include <QDateTime>
#include <QGuiApplication>
#include <QSaveFile>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board_line.h"
#include "command_line.h"
#include "desktop_services.h"
#include "engineering_text.h"
#include "exit_drain.h"
#include "fast_read.h"
#include "frame_receiver.h"
#include "input_selector.h"
#include "marlix_version.h"
#include "plot_area.h"
#include "plot_axes.h"
#include "plot_picture.h"
#include "scope_measure.h"
#include "scope_model.h"
#include "scope_readout.h"
#include "sim_device.h"
#include "spectrum_model.h"
#include "spectrum_readout.h"
#include "sweep_control.h"
#include "tick_clock.h"
#include "tool_line.h"

namespace {

using namespace marlix;

// Runs one capture from the arguments to the exit status. The arguments fill Options, these fill a
// scope or a spectrum model, and the model gives the five fields of the command that is sent again
// for each attempt at a frame. main selects the instrument's program on the board and collects
// good frames through WaitForFrame until it has enough or gives up. The board goes back to its
// monitor and the port is closed before anything is measured or written, so an output file that
// fails cannot leave the instrument running.
constexpr int kExitNotResponding = 1;  // the board did not answer, or sent no frame in time
constexpr int kExitUsage = kToolExitUsage;
constexpr int kExitNoFile = 3;         // an output file cannot be written
constexpr int kExitNoPort = kToolExitNoPort;
constexpr int kExitGarbled = 5;        // frames came garbled, or none met the trigger

const char kUsage[] =
    "Usage: marlix-capture [--ini FILE] [--port NAME] [--baud N] scope|spectrum [OPTIONS]\n"
    "Starts the board's oscilloscope or spectrum analyzer, takes frames, measures them, and\n"
    "returns the board to its monitor.\n"
    "\n"
    "The line (as marlix-load takes it):\n"
    "  --ini FILE       configuration to read the port settings from (default: MRLXDEV.INI in\n"
    "                   the working directory, else $XDG_CONFIG_HOME/marlix/MRLXDEV.INI)\n"
    "  --port NAME      serial port, overriding CommPort: a device path, COM1..COM9, SIM,\n"
    "                   tcp:HOST:PORT, or tcp:[ADDRESS]:PORT; rfc2217:HOST:PORT (ser2net in\n"
    "                   telnet mode, setting the remote adapter's line too)\n"
    "  --baud N         baud rate, overriding BaudRate\n"
    "\n"
    "The instrument:\n"
    "  --timebase T     scope: time a division, 1ms 2ms 5ms 10ms 20ms 50ms 100ms 200ms 500ms\n"
    "                   1s 2s 5s 10s (a bare number is milliseconds; default 10ms)\n"
    "  --vertical V     volts a division: scope 0.8 0.4 0.2 0.1 (default 0.4), spectrum 1.6\n"
    "                   0.8 0.4 0.2 (default 0.8)\n"
    "  --trigger LEVEL  scope: the trigger level in volts (0, 0.1, -50mV), at the level's steps\n"
    "                   of 1000 counts; only frames that start at the trigger are taken, and\n"
    "                   the board's automatic trigger is off\n"
    "  --slope S        scope: rising (default) or falling\n"
    "  --input IN       the input, 0 to 7 or its label (default \"Recv 1\")\n"
    "  --span HZ        spectrum: hertz a division, 3900 1950 780 390 195 78 39 19.5 7.8 3.9\n"
    "                   1.95 0.78 0.39 (default 390)\n"
    "  --log            spectrum: logarithmic amplitude\n"
    "  --frames N       frames to take, 1 to 10000 (default 1)\n"
    "  --retries N      garbled frames to ask again for before giving up (default 3)\n"
    "\n"
    "What is written (of the last frame):\n"
    "  --csv FILE       the samples or the bins, as the dialogs save them\n"
    "  --png FILE       the picture with its scales, settings, measurements and date; SVG\n"
    "                   when FILE ends in .svg\n"
    "  --scale N        1 (default) or 2, the size of the PNG picture\n"
    "  --json           the measurements as JSON on standard output, of the last frame and of\n"
    "                   each frame; without it, the strip's line of the last frame\n"
    "  -h, --help       show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  frames taken and measured\n"
    "  1  the board is not responding, or sent no frame in time\n"
    "  2  bad usage\n"
    "  3  an output file cannot be written\n"
    "  4  the port cannot be set up\n"
    "  5  frames came garbled more often than --retries allows, or none met the trigger\n";

// Gives back the exit status, so that a caller can report and leave main in one return statement.
// The text goes to standard error, while --help prints it to standard output.
int Usage(const std::string& why) {
  std::fprintf(stderr, "marlix-capture: %s\n\n%s", why.c_str(), kUsage);
  return kExitUsage;
}

/** A decimal number with an optional unit suffix, as given; none for anything else. */
std::optional<double> NumberWithUnit(const std::string& text, const std::vector<std::pair<std::string, double>>& units) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtod stops at the first character that is no part of the number: "-50mV" gives -50 and
  // leaves "mV", which the factor 1e-3 turns into -0.05. It also reads infinity and not-a-number,
  // which are refused below.
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
  std::string unit(end);
  while (!unit.empty() && unit.front() == ' ') unit.erase(0, 1);
  // A bare number leaves an empty unit, which matches because the callers list "" too. Case
  // counts: "50mv" matches nothing and gives none.
  for (const auto& [name, factor] : units)
    if (unit == name) return value * factor;
  return std::nullopt;
}

// Gives the sweep in milliseconds, and only for a rung of the 1-2-5 ladder: "0.01s" becomes 10,
// "3ms" gives none. The tolerance is relative and just absorbs the rounding of the conversion.
std::optional<int> ScopeSweepOf(const std::string& text) {
  const std::optional<double> ms = NumberWithUnit(text, {{"", 1}, {"ms", 1}, {"s", 1000}});
  if (!ms) return std::nullopt;
  for (const int rung : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000})
    if (std::fabs(*ms - rung) < 1e-6 * rung) return rung;
  return std::nullopt;
}

// Gives the analyzer's step, from 1 to 10000, and not the hertz. A span within 3 percent of a
// rung's own is taken, which leaves room for the rounded figures people type; "0.39kHz" is looked
// up as 390.
std::optional<int> SpanStepOf(const std::string& text) {
  const std::optional<double> hz = NumberWithUnit(text, {{"", 1}, {"Hz", 1}, {"hz", 1}, {"kHz", 1000}});
  if (!hz || *hz <= 0) return std::nullopt;
  for (const int rung : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000})
    if (std::fabs(HzPerDivision(rung) - *hz) <= 0.03 * HzPerDivision(rung)) return rung;
  return std::nullopt;
}

// The volts are compared with the instrument's own scale, so the instrument must be known before
// this is called. The small tolerance is for factors such as 1e-3, which have no exact binary
// form.
std::optional<int> VertStepOf(const std::string& text, bool spectrum) {
  const std::optional<double> volts = NumberWithUnit(text, {{"", 1}, {"V", 1}, {"mV", 1e-3}});
  if (!volts) return std::nullopt;
  for (const int step : {1, 2, 4, 8}) {
    const double perDivision = spectrum ? SpectrumVoltsPerDivision(step) : VoltsPerDivision(step);
    if (std::fabs(perDivision - *volts) < 1e-9) return step;
  }
  return std::nullopt;
}

// The match is on the whole text: "3" or the exact label is taken, "03" and "8" are not.
std::optional<int> InputOf(const std::string& text) {
  for (int n = 0; n < 8; ++n)
    if (text == std::to_string(n) || text == InputLabel(n)) return n;
  return std::nullopt;
}

/** "null", or the number with enough digits to keep it. */
std::string Json(const std::optional<double>& value) {
  // JSON has no way to write infinity or not-a-number, so these become null like a missing value.
  if (!value || !std::isfinite(*value)) return "null";
  char text[32];
  // Adding 0.0 turns a negative zero into a plain one, so that "-0" is not printed.
  std::snprintf(text, sizeof text, "%.9g", *value + 0.0);
  return text;
}

// Escapes the quote and the backslash and nothing else, so the text must hold no control
// characters. It is used for the input labels.
std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A frame that could not be measured becomes null as a whole; within a measured one, a value that
// is missing becomes null by itself and the keys stay the same.
std::string ScopeJson(const std::optional<ScopeMeasurements>& m) {
  if (!m) return "null";
  return "{\"frequency_hz\": " + Json(m->FrequencyHz) + ", \"period_s\": " + Json(m->PeriodSeconds) +
         ", \"rms_v\": " + Json(m->RmsVolts) + ", \"mean_v\": " + Json(m->MeanVolts) +
         ", \"peak_to_peak_v\": " + Json(m->PeakToPeakVolts()) + ", \"min_v\": " + Json(m->MinVolts) +
         ", \"max_v\": " + Json(m->MaxVolts) + ", \"duty\": " + Json(m->DutyCycle) +
         ", \"over_range\": " + (m->OverRange() ? "true" : "false") + "}";
}

// The peak holds a bin's index and a displayed value, so spanStep and logAmp must be the ones the
// frame was taken and displayed with; otherwise the hertz and the decibels come out wrong.
std::string SpectrumJson(const std::optional<SpectrumPoint>& peak, int spanStep, bool logAmp) {
  if (!peak) return "null";
  return "{\"peak_hz\": " + Json(BinFrequencyHz(peak->Index, spanStep)) +
         ", \"peak_db\": " + Json(LevelDbfs(peak->Value, logAmp)) + ", \"peak_value\": " + std::to_string(peak->Value) +
         ", \"peak_bin\": " + std::to_string(peak->Index) + "}";
}

std::string NowIso8601() {
  // Qt writes a local time in ISO form without its offset. Converting to a fixed offset, the one
  // in force now, makes the text end in one, such as +02:00.
  const QDateTime now = QDateTime::currentDateTime();
  return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure part of the
// way leaves an earlier file of that name as it was. A short write counts as a failure.
bool WriteFile(const std::string& path, const QByteArray& bytes) {
  QSaveFile file(QString::fromStdString(path));
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size();
  if (written && file.commit()) return true;
  std::fprintf(stderr, "marlix-capture: cannot write %s: %s\n", path.c_str(), file.errorString().toStdString().c_str());
  file.cancelWriting();
  return false;
}

/** Ticks from now until deadline on the line's clock, negative once it has passed. */
int32_t TicksLeft(TBoardLine& line, uint32_t deadline) { return static_cast<int32_t>(deadline - line.Clock().Now()); }

/** Waits until the line has bytes to read, at most one tick, so that a deadline is looked at;
    false when the wait itself failed. */
bool AwaitBytes(TBoardLine& line) {
  pollfd ready{line.ReadyFd(), POLLIN, 0};
  // poll skips a negative descriptor and would just sleep out its time, so a line without one is
  // waited on through its own call. True here does not mean that bytes came.
  if (ready.fd < 0) {
    line.WaitTicks(0);
    return true;
  }
  // Running out of time gives 0 and counts as success: the callers read nothing and look at their
  // deadline again.
  return ::poll(&ready, 1, 55) >= 0;
}

// main gives the two failures the same exit status and tells them apart in the message.
enum class Wait { kFrame, kTimedOut, kLineLost };

/** Reads the line as it brings bytes until the receiver holds a whole frame or the deadline
    passes; never spins on a line that hung up. */
Wait WaitForFrame(TBoardLine& line, FrameReceiver& receiver, uint32_t deadline) {
  // The state is looked at before the deadline, so a frame completed by the last read is still
  // taken when time has run out meanwhile.
  while (receiver.RxState() != RX_FRAME_READY) {
    // poll returns at once on a line that hung up, so without this check the loop would run at
    // full speed until the deadline.
    if (!line.CheckBoardLine()) return Wait::kLineLost;
    // The difference is taken unsigned and then read as signed, so a wrap of the tick count does
    // no harm: with the deadline at 5 and the clock at 0xFFFFFFFE, 7 ticks are left.
    if (TicksLeft(line, deadline) < 0) return Wait::kTimedOut;
    if (!AwaitBytes(line)) return Wait::kLineLost;
    ReadNow(line, receiver);
  }
  return Wait::kFrame;
}

/** Returns the board to its monitor: "R", then what comes is read until the prompt (about two
    seconds at most). Says so when no prompt came. */
void ReturnToMonitor(TBoardLine& line) {
  // Reached after failures too, when the line may already be gone; there is then nothing to write
  // to.
  if (!line.IsOpen()) return;
  line.Write("R");
  ExitDrain drain;
  drain.Begin(line.Clock().Now());
  // A limit of this loop's own beside the drain's state: it ends even when no bytes arrive to be
  // passed to the drain.
  const uint32_t deadline = line.Clock().Now() + ExitDrain::kMaxTicks;
  while (drain.Active() && TicksLeft(line, deadline) >= 0 && line.CheckBoardLine()) {
    AwaitBytes(line);
    const TLineRead read = line.Read();
    // A wait may end without bytes. The drain is then left alone and the loop's conditions are
    // tested again.
    if (read.Count <= 0) continue;
    drain.Pass(std::string_view(reinterpret_cast<const char*>(read.Bytes.data()), read.Bytes.size()), line.Clock().Now());
  }
  // A missing prompt is reported but does not change the exit status, since the frames may still
  // be good.
  if (!drain.SawPrompt()) std::fprintf(stderr, "marlix-capture: the board sent no monitor prompt after \"R\"\n");
}

// An empty optional means that the option was not given. main needs that to keep the model's
// default and to refuse an option of the other instrument; for the trigger it tells "--trigger 0"
// from no trigger at all. The vertical stays text because the instrument may be named after it.
struct Options {
  TToolLineOptions line;
  std::string instrument;
  std::optional<int> sweepMs, inputPort, spanStep;
  std::string vertical;
  std::optional<double> triggerVolts;
  bool positiveSlope = true;
  bool logAmp = false;
  int frames = 1;
  int retries = 3;
  std::string csv, png;
  int scale = 1;
  bool json = false;
};

/** The whole text as a whole number from low to high; none otherwise. */
std::optional<int> Count(const std::string& text, int low, int high) {
  // strtol goes to the limit of long when the number is too large, which lies outside the callers'
  // ranges, so overflow is refused like any other value out of range. Text left over, as in "10x",
  // is refused by the test of the end.
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

// Usage errors return before the port is opened. Once the board's program has been selected, no
// return is taken until ReturnToMonitor has run; a new early return after that point must keep
// this.
int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option. A
    // value may therefore start with a dash, as in "--trigger -50mV".
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("marlix-capture (%s) %s\n", kProductName, kMarlixVersion);
      return 0;
    }
    if (arg == "scope" || arg == "spectrum") {
      if (!o.instrument.empty()) return Usage("one instrument at a time");
      o.instrument = arg;
      continue;
    }
    if (arg.empty() || arg[0] != '-') return Usage("unknown instrument " + arg + " (scope or spectrum)");
    // An option whose branch below reads v must be in this list; left out, it would see an empty
    // v, and its value would be read as the next argument.
    const bool takesValue = arg == "--ini" || arg == "--port" || arg == "--baud" || arg == "--timebase" ||
                            arg == "--vertical" || arg == "--trigger" || arg == "--slope" || arg == "--input" ||
                            arg == "--span" || arg == "--frames" || arg == "--retries" || arg == "--csv" ||
                            arg == "--png" || arg == "--scale";
    if (takesValue && !value(v)) return Usage(arg + " needs a value");
    if (arg == "--ini") {
      if (v.empty()) return Usage("--ini needs a FILE, not an empty name");
      o.line.Ini = v;
      o.line.IniGiven = true;
    } else if (arg == "--port") {
      o.line.Port = v;
    } else if (arg == "--baud") {
      o.line.Baud = v;
    } else if (arg == "--timebase") {
      o.sweepMs = ScopeSweepOf(v);
      if (!o.sweepMs) return Usage("--timebase " + v + " is no time a division of the oscilloscope (1ms to 10s, 1-2-5)");
    } else if (arg == "--vertical") {
      // Checked against the instrument once it is known.
      if (v.empty()) return Usage("--vertical needs volts a division");
      o.vertical = v;
    } else if (arg == "--trigger") {
      o.triggerVolts = NumberWithUnit(v, {{"", 1}, {"V", 1}, {"mV", 1e-3}});
      if (!o.triggerVolts) return Usage("--trigger " + v + " is no voltage (0, 0.1, -50mV)");
    } else if (arg == "--slope") {
      if (v != "rising" && v != "falling") return Usage("--slope is rising or falling, not " + v);
      o.positiveSlope = v == "rising";
    } else if (arg == "--input") {
      o.inputPort = InputOf(v);
      if (!o.inputPort) return Usage("--input " + v + " is no input (0 to 7, or a label such as \"Recv 1\")");
    } else if (arg == "--span") {
      o.spanStep = SpanStepOf(v);
      if (!o.spanStep) return Usage("--span " + v + " is no span of the spectrum analyzer (3900 to 0.39 Hz a division)");
    } else if (arg == "--log") {
      o.logAmp = true;
    } else if (arg == "--frames") {
      const std::optional<int> n = Count(v, 1, 10000);
      if (!n) return Usage("--frames " + v + " is no number of frames from 1 to 10000");
      o.frames = *n;
    } else if (arg == "--retries") {
      // Zero is allowed: the first garbled frame then ends the run.
      const std::optional<int> n = Count(v, 0, 1000);
      if (!n) return Usage("--retries " + v + " is no number from 0 to 1000");
      o.retries = *n;
    } else if (arg == "--csv") {
      if (v.empty()) return Usage("--csv needs a FILE");
      o.csv = v;
    } else if (arg == "--png") {
      if (v.empty()) return Usage("--png needs a FILE");
      o.png = v;
    } else if (arg == "--scale") {
      const std::optional<int> n = Count(v, 1, 2);
      if (!n) return Usage("--scale is 1 or 2, not " + v);
      o.scale = *n;
    } else if (arg == "--json") {
      o.json = true;
    } else {
      return Usage("unknown option " + arg);
    }
  }
  if (o.instrument.empty()) return Usage("name the instrument: scope or spectrum");
  const bool spectrum = o.instrument == "spectrum";
  // Refused and not ignored, so that a script does not believe a setting took effect.
  if (spectrum && (o.sweepMs || o.triggerVolts)) return Usage("--timebase and --trigger are the oscilloscope's");
  if (!spectrum && (o.spanStep || o.logAmp)) return Usage("--span and --log are the spectrum analyzer's");
  std::optional<int> vertStep;
  if (!o.vertical.empty()) {
    vertStep = VertStepOf(o.vertical, spectrum);
    if (!vertStep)
      return Usage("--vertical " + o.vertical + " is none of " +
                   (spectrum ? "1.6 0.8 0.4 0.2" : "0.8 0.4 0.2 0.1") + " volts a division of the " +
                   (spectrum ? "spectrum analyzer" : "oscilloscope"));
  }

  // The settings, as the dialogs hold them.
  ScopeModel scope;
  // Both models exist, but only the chosen instrument's is filled. What was not given keeps the
  // model's default.
  SpectrumModel analyzer;
  if (spectrum) {
    if (vertStep) analyzer.VertStep = static_cast<int16_t>(*vertStep);
    if (o.spanStep) analyzer.SpanStep = static_cast<int16_t>(*o.spanStep);
    if (o.inputPort) analyzer.InputPort = static_cast<int16_t>(*o.inputPort);
  } else {
    if (vertStep) scope.VertStep = static_cast<int16_t>(*vertStep);
    if (o.sweepMs) scope.SweepMs = static_cast<int16_t>(*o.sweepMs);
    if (o.inputPort) scope.InputPort = static_cast<int16_t>(*o.inputPort);
    if (o.triggerVolts) {
      // The volts of a count depend on the vertical, so VertStep must be set before this.
      const double counts = *o.triggerVolts / VoltsPerCount(scope.VertStep);
      // Rounds to the nearest step, halves away from zero. With steps of 1000, 2600 counts are 2.6
      // steps and become 3000; 2500 becomes 3000 as well.
      const long level = std::lround(counts / kTriggerStep) * kTriggerStep;
      // Tested after the rounding: 32400 counts become 32000 and pass, 32500 become 33000 and do
      // not. The limit also keeps the cast to 16 bits from changing the value.
      if (level < -32000 || level > 32000)
        return Usage("--trigger lies beyond the level's range at this vertical (" +
                     EngineeringText(32000 * VoltsPerCount(scope.VertStep), "V", 3) + " either side)");
      scope.TriggerLevel = static_cast<int16_t>(level);
    }
  }

  // A picture needs the toolkit's painting (fonts); it needs no display.
  std::unique_ptr<QGuiApplication> gui;
  if (!o.png.empty()) {
    // The toolkit's notes on its own set-up are no news for a script; its errors still are.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      // Debug, info and warning messages are dropped. The handler is installed before the
      // application object is made, so it covers the set-up too.
      if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    // A platform the caller has chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to the count and the array it is given, so they must live as
    // long as it does. It gets a list of its own, so that it does not pick options out of the
    // tool's arguments.
    static int guiArgc = 1;
    static char name[] = "marlix-capture";
    static char* guiArgv[] = {name, nullptr};
    gui = std::make_unique<QGuiApplication>(guiArgc, guiArgv);
  }

  TTerminalDesktop desktop;
  InstallDesktop(&desktop);
  int status = 0;
  const std::optional<TToolLineConfig> config = ToolLineOf("marlix-capture", o.line, desktop, &status);
  if (!config) return status;
  RealTickClock clock;
  TBoardLine line(clock);
  // Registered before the line is opened, so that the port name SIM can be found.
  RegisterSimDevice(line.Devices());
  if (!OpenToolLine("marlix-capture", line, *config)) return kExitNoPort;
  // The rate is a divisor in the time allowed for a frame, so it is kept at 1 or more.
  const long baud = std::max<long>(1, line.CurrentRequest().Settings.BaudRate);

  const char digit = spectrum ? kSpectrumDigit : kScopeDigit;
  // Anything but 0 means that the program did not start, so the port is closed without sending
  // "R".
  if (line.SelectBoardProgram(nullptr, digit) != 0) {
    std::fprintf(stderr, "marlix-capture: the board is not responding on %s\n", line.Status().Port.c_str());
    line.CloseBoardPort();
    return kExitNotResponding;
  }

  // Naming a level turns the automatic trigger off, even when the level is 0.
  const bool autoTrigger = !o.triggerVolts;
  const std::array<uint16_t, 5> fields =
      spectrum ? analyzer.CommandFields() : scope.CommandFields(o.positiveSlope, autoTrigger);
  // The time a frame may take: its signal, twice its bytes on the line, and three seconds.
  const double signalSeconds =
      spectrum ? 32.0 / HzPerDivision(analyzer.SpanStep) : 8.0 * scope.SweepMs / 1000.0;
  // Ten bits a character, with 100 characters to spare. At 9600 baud, 1000 characters count as 2 *
  // 1000 * 10 / 9600, about 2.1 seconds.
  const double lineSeconds = 2.0 * (kFrameChars + 100) * 10.0 / static_cast<double>(baud);
  // The sweep can be the largest part: 10 s a division makes 80 seconds of signal, while 10 ms
  // makes 0.08 and leaves the three seconds to dominate on a fast line. Rounded up to whole ticks.
  const auto frameTicks = static_cast<uint32_t>(std::ceil((signalSeconds + lineSeconds + 3.0) * kTickHz));

  FrameReceiver receiver(digit);
  std::vector<std::vector<ScopeSample>> scopeFrames;
  std::vector<std::vector<SpectrumPoint>> spectra;
  // Both counts run over the whole capture; a good frame does not set them back.
  int garbled = 0;
  int untriggered = 0;
  // One frame allows 20 misses and ten frames allow 40; the miss after that ends the run.
  const int untriggeredMax = std::max(20, 4 * o.frames);
  int failure = 0;
  std::string why;
  while (static_cast<int>(spectrum ? spectra.size() : scopeFrames.size()) < o.frames) {
    // Comes before the command, so that nothing held from the last attempt is taken for its
    // answer.
    receiver.Clear();
    SendCommandLine(line, fields);
    // The deadline is worked out after the command has gone out, so each attempt has the full
    // time.
    const Wait waited = WaitForFrame(line, receiver, line.Clock().Now() + frameTicks);
    if (waited != Wait::kFrame) {
      failure = kExitNotResponding;
      why = waited == Wait::kLineLost ? "the line was lost" : "no whole frame came in time";
      break;
    }
    // A view of the receiver's text, so it must be parsed before FrameDone is called.
    const std::string_view text = receiver.FrameText();
    bool whole;
    if (spectrum) {
      std::vector<SpectrumBin> bins = ParseSpectrumFrame(text);
      // A frame counts as whole by the number of bins alone.
      whole = bins.size() == static_cast<size_t>(kSpectrumBins);
      // The displayed values are kept, not the raw bins: the choice of linear or logarithmic is
      // already in them.
      if (whole) spectra.push_back(analyzer.Display(bins, o.logAmp, Persistence::Off));
    } else {
      std::vector<ScopeSample> samples = ParseScopeFrame(text);
      whole = samples.size() == static_cast<size_t>(kScopeSamples);
      // Tested for whole frames only, so a garbled one counts against --retries and not as a
      // missed trigger.
      if (whole && o.triggerVolts && !MeetsTrigger(samples, scope.TriggerLevel, o.positiveSlope)) {
        // The continue below skips the common FrameDone, so this path makes its own call.
        receiver.FrameDone();
        if (++untriggered > untriggeredMax) {
          failure = kExitGarbled;
          why = "no frame met the trigger in " + std::to_string(untriggered) + " frames";
          break;
        }
        continue;
      }
      if (whole) scopeFrames.push_back(std::move(samples));
    }
    receiver.FrameDone();
    // With 3 retries, the fourth garbled frame ends the run.
    if (!whole && ++garbled > o.retries) {
      failure = kExitGarbled;
      why = "frame garbled " + std::to_string(garbled) + " times";
      break;
    }
  }
  ReturnToMonitor(line);
  line.CloseBoardPort();
  // Frames taken before the failure are dropped: no file is written and nothing goes to standard
  // output.
  if (failure) {
    std::fprintf(stderr, "marlix-capture: %s\n", why.c_str());
    return failure;
  }

  // Taken once, so that the CSV file and the picture carry the same date.
  const std::string date = NowIso8601();
  std::string strip, json;
  PlotCanvas canvas(630, 450);
  TPictureSheet sheet;
  if (spectrum) {
    // There is a last frame: at least one was asked for, and the loop ended without a failure.
    const std::vector<SpectrumPoint>& last = spectra.back();
    const std::optional<SpectrumPoint> peak = PeakOf(last);
    strip = PeakFrequencyText(peak, analyzer.SpanStep, o.logAmp);
    json = "{\"instrument\": \"spectrum\", \"frames\": " + std::to_string(spectra.size()) +
           ", \"settings\": {\"hz_per_div\": " + Json(HzPerDivision(analyzer.SpanStep)) +
           ", \"volts_per_div\": " + Json(SpectrumVoltsPerDivision(analyzer.VertStep)) +
           ", \"amplitude\": " + (o.logAmp ? "\"log\"" : "\"linear\"") +
           ", \"input\": " + JsonText(InputLabel(analyzer.InputPort)) + "}, \"measurements\": " +
           SpectrumJson(peak, analyzer.SpanStep, o.logAmp) + ", \"per_frame\": [";
    // The last frame is listed here as well, so the final entry repeats "measurements".
    for (size_t i = 0; i < spectra.size(); ++i)
      json += (i ? ", " : "") + SpectrumJson(PeakOf(spectra[i]), analyzer.SpanStep, o.logAmp);
    json += "]}";
    if (!o.csv.empty() &&
        !WriteFile(o.csv, QByteArray::fromStdString(SpectrumCsv(
                              last, analyzer.SpanStep, SpectrumCsvComment(analyzer, o.logAmp, Persistence::Off, date)))))
      return kExitNoFile;
    // The grid goes first, so that the trace is drawn over it.
    DrawGraticule(canvas);
    DrawSpectrum(canvas, last);
    sheet.Title = QStringLiteral("Spectrum Analyzer");
    sheet.Axes = SpectrumAxes(analyzer.SpanStep, analyzer.VertStep, o.logAmp);
    sheet.Lines << QString::fromStdString(
        SpectrumSettingsText(analyzer.SpanStep, analyzer.VertStep, o.logAmp, Persistence::Off, analyzer.InputPort));
  } else {
    const std::vector<ScopeSample>& last = scopeFrames.back();
    const std::optional<ScopeMeasurements> measured = MeasureScopeFrame(last, scope.VertStep, scope.SweepMs);
    strip = MeasurementText(measured, scope.VertStep);
    json = "{\"instrument\": \"scope\", \"frames\": " + std::to_string(scopeFrames.size()) +
           ", \"settings\": {\"seconds_per_div\": " + Json(scope.SweepMs / 1000.0) +
           ", \"volts_per_div\": " + Json(VoltsPerDivision(scope.VertStep)) + ", \"trigger_v\": " +
           (o.triggerVolts ? Json(SampleVolts(scope.TriggerLevel, scope.VertStep)) : std::string("null")) +
           ", \"slope\": " + (o.positiveSlope ? "\"rising\"" : "\"falling\"") +
           ", \"auto_trigger\": " + (autoTrigger ? "true" : "false") +
           ", \"input\": " + JsonText(InputLabel(scope.InputPort)) + "}, \"measurements\": " + ScopeJson(measured) +
           ", \"per_frame\": [";
    // Each frame is measured with the same vertical and sweep, as the settings do not change
    // during a run.
    for (size_t i = 0; i < scopeFrames.size(); ++i)
      json += (i ? ", " : "") + ScopeJson(MeasureScopeFrame(scopeFrames[i], scope.VertStep, scope.SweepMs));
    json += "]}";
    if (!o.csv.empty() &&
        !WriteFile(o.csv, QByteArray::fromStdString(
                              SamplesCsv(last, scope.VertStep, scope.SweepMs, SamplesCsvComment(scope, date)))))
      return kExitNoFile;
    DrawScopePlotArea(canvas, scope.TriggerLevel);
    DrawScopeSamples(canvas, last);
    sheet.Title = QStringLiteral("Oscilloscope");
    sheet.Axes = ScopeAxes(scope.SweepMs, scope.VertStep);
    sheet.Lines << QString::fromStdString(ScopeSettingsText(scope.SweepMs, scope.VertStep, scope.TriggerLevel,
                                                            o.positiveSlope, autoTrigger, scope.InputPort));
  }
  if (!o.png.empty()) {
    sheet.Plot = PlotImage(canvas);
    if (!strip.empty()) sheet.Lines << QString::fromStdString(strip);
    sheet.Lines << QString::fromStdString("date " + date);
    // The file's name is passed along because its ending chooses between PNG and SVG. A CSV file
    // already written stays when this one fails.
    if (!WriteFile(o.png, SheetFile(sheet, QString::fromStdString(o.png), o.scale))) return kExitNoFile;
  }
  // Printed last, so a script that gets a result here knows that the files it asked for were
  // written.
  std::printf("%s\n", o.json ? json.c_str() : strip.c_str());
  return 0;
}
