// The whole programs against the emulated board, each benchmark once, timed by hand: idle CPU
// of the running program, the download's wall and CPU time, the recurrent oscilloscope's frame
// rate at 115200 baud, Run's frame rate at the timer's pace and Fast at 115200 and 921600 baud, the time to the first prompt, memory after an hour of frames, a flood
// through a pseudo-terminal into our console and into picocom side by side, the console fed at
// a line's pace on a real X server beside picocom in xterm, and the wake-ups of both idle.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench_data.h"
#include "bench_main.h"
#include "child_process.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"
#include "x_server.h"

namespace marlix::bench {
namespace {

using test::PseudoTerminal;

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr unsigned kBoardBaud = 115200;
constexpr double kStartupBudgetSeconds = 1.0;

void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

/** Waits until the child holds the path open; false when it did not within the bound. */
bool WaitUntilOpen(ChildProcess& child, const std::string& path, double boundSeconds) {
  const auto end = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                            std::chrono::duration<double>(boundSeconds));
  while (SteadyClock::now() < end) {
    if (child.HoldsOpen(path)) return true;
    if (!child.Running()) return false;
    Sleep(0.01);
  }
  return false;
}

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (const std::string file = dir + "/" + name; ::access(file.c_str(), X_OK) == 0) return file;
  return {};
}

void BM_Idle(benchmark::State& state) {
  const double span = Smoke() ? 2.0 : 10.0;
  for (auto _ : state) {
    BoardProcess board(MARLIX_BOARD_EXE, kBoardBaud);
    ScratchDir dir;
    dir.WriteIni(board.SlavePath(), kBoardBaud);
    ChildProcess marlix({MARLIX_EXE}, {.dir = dir.Path().string()});
    if (board.SlavePath().empty() || !WaitUntilOpen(marlix, board.SlavePath(), 20)) {
      state.SkipWithError("marlix did not open the board's line");
      return;
    }
    Sleep(1.0);  // the rest of the start-up: the first paints, the status line
    const double cpu0 = marlix.CpuSeconds();
    const auto t0 = SteadyClock::now();
    Sleep(span);
    const double cpu1 = marlix.CpuSeconds();
    const double wall = Seconds(SteadyClock::now() - t0);
    if (!marlix.Running() || cpu1 < 0) {
      state.SkipWithError("marlix ended while idle");
      return;
    }
    state.SetIterationTime(wall);
    state.counters["cpu_share"] = (cpu1 - cpu0) / wall;
    state.counters["seconds"] = wall;
  }
}

/** An object file of records - 1 data records of 16 bytes and its end record. */
std::string ObjectFile(int records) {
  std::string text;
  char line[64];
  for (int i = 0; i + 1 < records; ++i) {
    const unsigned address = 16u * static_cast<unsigned>(i);
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    int n = std::snprintf(line, sizeof line, ":10%04X00", address);
    for (int b = 0; b < 16; ++b) {
      const unsigned byte = (address + 7u * static_cast<unsigned>(b)) & 0xFF;
      sum += byte;
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X", byte);
    }
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X\n", (256 - sum % 256) % 256);
    text += line;
  }
  return text + ":00000001FF\n";
}

void BM_Download(benchmark::State& state) {
  const int records = Smoke() ? 10 : 200;
  for (auto _ : state) {
    BoardProcess board(MARLIX_BOARD_EXE, kBoardBaud);
    ScratchDir dir;
    const std::string object = dir.Write("bench.obj", ObjectFile(records));
    if (board.SlavePath().empty()) {
      state.SkipWithError("marlix-board did not start");
      return;
    }
    ChildProcess load({MARLIX_LOAD_EXE, "--port", board.SlavePath(), "--baud", std::to_string(kBoardBaud), object},
                      {.dir = dir.Path().string()});
    double cpu = 0;
    const int code = load.Wait(seconds(300), &cpu);
    const double wall = Seconds(SteadyClock::now() - load.StartTime());
    if (code != 0) {
      state.SkipWithError("marlix-load failed");
      return;
    }
    const double waits = (23.0 + 4.0 * records) * kPcTickSeconds;
    state.SetIterationTime(wall);
    state.counters["records"] = records;
    state.counters["wall_ratio"] = wall / waits;
    state.counters["cpu_share"] = cpu / wall;
  }
}

/** The frames a second of the recurrent oscilloscope in the probe on marlix-board at a baud
    rate, at the timer's pace or Fast; none, with the error said, when it drew none. */
std::optional<std::pair<int, double>> ScopeFrames(benchmark::State& state, unsigned baud, bool fast, double span) {
  BoardProcess board(MARLIX_BOARD_EXE, baud);
  ScratchDir dir;
  dir.WriteIni(board.SlavePath(), baud);
  std::vector<std::string> args{MARLIX_PROBE_EXE, "scope", std::to_string(span)};
  if (fast) args.push_back("fast");
  ChildProcess probe(args, {.dir = dir.Path().string()});
  std::string line;
  if (board.SlavePath().empty() ||
      !probe.LineStartingWith("scope ", line, milliseconds(static_cast<int>(span * 1000) + 30000))) {
    state.SkipWithError("the oscilloscope drew no frames");
    return std::nullopt;
  }
  int frames = 0;
  double spanSeconds = 0;
  std::sscanf(line.c_str(), "scope %d %lf", &frames, &spanSeconds);
  probe.Wait(seconds(10));
  if (frames <= 0 || spanSeconds <= 0) {
    state.SkipWithError("the oscilloscope drew no frames");
    return std::nullopt;
  }
  return std::make_pair(frames, spanSeconds);
}

/** The time a frame takes on the line: 2049 characters after a command line of 21, at 10 bits
    a character. */
double FrameLineSeconds(unsigned baud) { return (2049.0 + 21.0) * 10.0 / baud; }

void BM_RecurrentScope(benchmark::State& state) {
  const double span = Smoke() ? 2.0 : 10.0;
  for (auto _ : state) {
    const auto measured = ScopeFrames(state, kBoardBaud, false, span);
    if (!measured) return;
    const auto [frames, spanSeconds] = *measured;
    // A frame is seen on the first tick after it has come, and drawn (asking for the next) on
    // the one after.
    const double ticks = std::ceil(FrameLineSeconds(kBoardBaud) / kTickSeconds) + 1.0;
    const double bound = 1.0 / (ticks * kTickSeconds);
    const double rate = frames / spanSeconds;
    state.SetIterationTime(spanSeconds);
    state.counters["frames_per_s"] = rate;
    state.counters["bound_per_s"] = bound;
    state.counters["bound_ratio"] = rate / bound;
  }
}

/** Run at the timer's pace and Fast at one baud rate: the frames a second of each, and Fast's
    against what the line itself carries (one frame and its command line after another). */
void RunScope(benchmark::State& state, unsigned baud) {
  const double span = Smoke() ? 2.0 : 10.0;
  for (auto _ : state) {
    const auto paced = ScopeFrames(state, baud, false, span);
    if (!paced) return;
    const auto fast = ScopeFrames(state, baud, true, span);
    if (!fast) return;
    const double lineBound = 1.0 / FrameLineSeconds(baud);
    const double pacedRate = paced->first / paced->second;
    const double fastRate = fast->first / fast->second;
    state.SetIterationTime(paced->second + fast->second);
    state.counters["run_per_s"] = pacedRate;
    state.counters["fast_per_s"] = fastRate;
    state.counters["line_per_s"] = lineBound;
    state.counters["fast_line_share"] = fastRate / lineBound;
    state.counters["fast_over_run"] = fastRate / pacedRate;
  }
}

void BM_RunScope115200(benchmark::State& state) { RunScope(state, 115200); }
void BM_RunScope921600(benchmark::State& state) { RunScope(state, 921600); }

void BM_Startup(benchmark::State& state) {
  const int runs = Smoke() ? 1 : 5;
  for (auto _ : state) {
    BoardProcess board(MARLIX_BOARD_EXE, kBoardBaud);
    ScratchDir dir;
    dir.WriteIni(board.SlavePath(), kBoardBaud);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      ChildProcess probe({MARLIX_PROBE_EXE, "startup"}, {.dir = dir.Path().string()});
      std::string line;
      if (board.SlavePath().empty() || !probe.LineStartingWith("prompt", line, seconds(30))) {
        state.SkipWithError("no prompt in the console");
        return;
      }
      times.push_back(Seconds(SteadyClock::now() - probe.StartTime()));
      probe.Wait(seconds(10));
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.SetIterationTime(median);
    state.counters["seconds"] = median;
    state.counters["budget_share"] = median / kStartupBudgetSeconds;
  }
}

void BM_Memory(benchmark::State& state) {
  const long first = Smoke() ? 100 : 1000;
  const long total = Smoke() ? 1000 : 36000;
  for (auto _ : state) {
    const auto t0 = SteadyClock::now();
    ChildProcess probe({MARLIX_PROBE_EXE, "memory", std::to_string(first), std::to_string(total)});
    std::string line;
    long peak1 = 0, rss1 = 0, peak2 = 0, rss2 = 0;
    if (!probe.LineStartingWith("memory ", line, seconds(600)) ||
        std::sscanf(line.c_str(), "memory %ld %ld %ld %ld", &peak1, &rss1, &peak2, &rss2) != 4 || peak1 <= 0) {
      state.SkipWithError("the memory probe failed");
      return;
    }
    state.SetIterationTime(Seconds(SteadyClock::now() - t0));
    state.counters["frames_first"] = static_cast<double>(first);
    state.counters["frames_total"] = static_cast<double>(total);
    state.counters["peak_kib_first"] = static_cast<double>(peak1);
    state.counters["peak_kib_total"] = static_cast<double>(peak2);
    state.counters["peak_ratio"] = static_cast<double>(peak2) / static_cast<double>(peak1);
    probe.Wait(seconds(10));
  }
}

const char kFloodMarker[] = "<<end of flood 7f3a>>";

/**
 * Writes the flood and the marker into the line's master; while doing so, drains the terminal
 * master when one is given and watches it for the marker. Returns once everything is written
 * and, with a terminal, the marker has come out of it; false on a stall.
 */
bool Pour(const PseudoTerminal& line, const std::string& text, const PseudoTerminal* terminal) {
  size_t written = 0;
  std::string tail;
  bool seen = terminal == nullptr;
  const auto deadline = SteadyClock::now() + seconds(600);
  while (written < text.size() || !seen) {
    if (SteadyClock::now() > deadline) return false;
    pollfd fds[2] = {{line.MasterFd(), static_cast<short>(written < text.size() ? POLLOUT : 0), 0},
                     {terminal ? terminal->MasterFd() : -1, POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0) return false;
    if (fds[0].revents & POLLOUT) {
      const ssize_t n = ::write(line.MasterFd(), text.data() + written, std::min<size_t>(4096, text.size() - written));
      if (n > 0) written += static_cast<size_t>(n);
    }
    if (terminal && (fds[1].revents & POLLIN)) {
      char buffer[65536];
      const ssize_t n = ::read(terminal->MasterFd(), buffer, sizeof buffer);
      if (n > 0) {
        tail.append(buffer, static_cast<size_t>(n));
        if (tail.find(kFloodMarker) != std::string::npos) seen = true;
        if (tail.size() > 256) tail.erase(0, tail.size() - 256);
      }
    }
  }
  return true;
}

/** Reads picocom's terminal until it says it is ready; false when it did not within 30 s. */
bool AwaitPicocomReady(const PseudoTerminal& terminal) {
  std::string said;
  const auto deadline = SteadyClock::now() + seconds(30);
  while (said.find("Terminal ready") == std::string::npos) {
    if (SteadyClock::now() > deadline) return false;
    pollfd p{terminal.MasterFd(), POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(terminal.MasterFd(), buffer, sizeof buffer);
      if (n > 0) said.append(buffer, static_cast<size_t>(n));
    }
  }
  return true;
}

/** CPU seconds per megabyte of the flood for our console, or negative on failure; with log,
    the console logs the session raw into its directory meanwhile. */
double OursPerMegabyte(const std::string& flood, bool log = false) {
  PseudoTerminal line;
  ScratchDir dir;
  dir.WriteIni(line.SlavePath(), 921600);
  std::vector<std::string> args{MARLIX_PROBE_EXE, "flood", kFloodMarker};
  if (log) args.push_back((dir.Path() / "flood.raw").string());
  ChildProcess probe(args, {.dir = dir.Path().string()});
  std::string said;
  if (!line.Ok() || !probe.LineStartingWith("ready", said, seconds(30))) return -1;
  Sleep(0.5);
  const double cpu0 = probe.CpuSeconds();
  if (!Pour(line, flood, nullptr) || !probe.LineStartingWith("done", said, seconds(600))) return -1;
  const double cpu1 = probe.CpuSeconds();
  // A log that did not keep the whole flood measured something else.
  std::error_code error;
  if (log && std::filesystem::file_size(dir.Path() / "flood.raw", error) != flood.size()) return -1;
  return (cpu1 - cpu0) / (static_cast<double>(flood.size()) / 1e6);
}

/** The same for picocom in a terminal of its own, or negative on failure; with log, picocom
    logs the session to a file meanwhile. */
double PicocomPerMegabyte(const std::string& flood, const std::string& picocom, bool log = false) {
  PseudoTerminal line;
  PseudoTerminal terminal;
  const int slave = ::open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  if (!line.Ok() || !terminal.Ok() || slave < 0) return -1;
  ScratchDir dir;
  std::vector<std::string> args{picocom, "--baud", "921600", "--noreset", "--nolock"};
  if (log) {
    args.push_back("--logfile");
    args.push_back((dir.Path() / "flood.log").string());
  }
  args.push_back(line.SlavePath());
  ChildProcess peer(args, {.dir = {}, .captureOutput = false, .terminalFd = slave});
  ::close(slave);
  if (!AwaitPicocomReady(terminal)) return -1;
  Sleep(0.5);
  terminal.Drain();
  const double cpu0 = peer.CpuSeconds();
  if (!Pour(line, flood, &terminal)) return -1;
  const double cpu1 = peer.CpuSeconds();
  return (cpu1 - cpu0) / (static_cast<double>(flood.size()) / 1e6);
}

/** The flood through our console and through picocom; with log, both log the session. */
void FloodAgainstPicocom(benchmark::State& state, bool log) {
  const size_t bytes = Smoke() ? (size_t{1} << 20) : (size_t{32} << 20);
  const std::string flood = FloodText(bytes) + "\r\n" + kFloodMarker + "\r\n";
  const std::string picocom = FindInPath("picocom");
  for (auto _ : state) {
    if (picocom.empty()) {
      state.SkipWithError("picocom is not installed");
      return;
    }
    const auto t0 = SteadyClock::now();
    const double ours = OursPerMegabyte(flood, log);
    const double peer = PicocomPerMegabyte(flood, picocom, log);
    if (ours < 0 || peer <= 0) {
      state.SkipWithError("the flood did not come through");
      return;
    }
    state.SetIterationTime(Seconds(SteadyClock::now() - t0));
    state.counters["megabytes"] = static_cast<double>(flood.size()) / 1e6;
    state.counters["ours_cpu_s_per_mb"] = ours;
    state.counters["picocom_cpu_s_per_mb"] = peer;
    state.counters["ratio"] = ours / peer;
  }
}

void BM_FloodAgainstPicocom(benchmark::State& state) { FloodAgainstPicocom(state, false); }
void BM_FloodLoggedAgainstPicocom(benchmark::State& state) { FloodAgainstPicocom(state, true); }

// A console at the line's pace: a serial line brings the board's text in small pieces with
// quiet gaps, and the user watches it in a window on a real X server. Each side's cost is the
// CPU time of the program and of everything that draws for it (its X server, and for picocom
// the terminal window it runs in), over the time the line took to bring the text.

const char kPaceMarker[] = "<<end of the line 5c21>>";
constexpr size_t kPieceBytes = 64;

/** What the line brings: console text in whole pieces for about the given time at the baud
    rate, its last line the marker. */
std::string PaceText(unsigned baud, double seconds, bool styled = false) {
  const double piecesPerSecond = baud / 10.0 / static_cast<double>(kPieceBytes);
  const auto pieces = static_cast<size_t>(std::max(2.0, std::round(seconds * piecesPerSecond)));
  const std::string end = std::string("\r\n") + kPaceMarker + "\r\n";
  const size_t bytes = pieces * kPieceBytes - end.size();
  return (styled ? StyledFloodText(bytes) : FloodText(bytes)) + end;
}

/** The tools the measurement needs, found in PATH; missing names the first one absent. */
struct PaceTools {
  std::string xvfb = FindInPath("Xvfb");
  std::string xterm = FindInPath("xterm");
  std::string picocom = FindInPath("picocom");
  /** Empty when Xvfb is there, and xterm and picocom when they are needed. */
  std::string Missing(bool needXterm, bool needPicocom) const {
    if (xvfb.empty()) return "Xvfb is not installed (scripts/install-deps xvfb)";
    if (needXterm && xterm.empty()) return "xterm is not installed (scripts/install-deps xterm xfonts-base)";
    if (needPicocom && picocom.empty()) return "picocom is not installed (scripts/install-deps picocom)";
    return {};
  }
};

/** How a feed went: the time from its first piece to the end of its last piece's slot on the
    line (negative when the line stalled), and the most bytes it ever had to hold back because
    the line's buffer was full (the reader fell that far behind). */
struct FeedResult {
  double Seconds = -1;
  size_t MostBehind = 0;
};

/**
 * Writes the text into the line's master a piece of 64 bytes at a time, piece k at its
 * absolute deadline start + k * 64 * 10 / baud, so that the line carries exactly the baud
 * rate's characters a second and is quiet in between. What the line does not take at once is
 * offered again with the next piece, and after the last one until it is taken (30 s at most).
 */
FeedResult Feed(const PseudoTerminal& line, const std::string& text, unsigned baud) {
  using Duration = std::chrono::duration<double>;
  const Duration slot(static_cast<double>(kPieceBytes) * 10.0 / baud);
  const size_t pieces = text.size() / kPieceBytes;
  const std::string_view all(text);
  FeedResult result;
  size_t written = 0;
  const auto start = SteadyClock::now();
  for (size_t k = 0; k < pieces; ++k) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<SteadyClock::duration>(slot * static_cast<double>(k)));
    const size_t due = (k + 1) * kPieceBytes;
    written += line.Offer(all.substr(written, due - written));
    result.MostBehind = std::max(result.MostBehind, due - written);
  }
  const auto deadline = SteadyClock::now() + seconds(30);
  while (written < text.size()) {
    if (SteadyClock::now() > deadline) return result;
    pollfd p{line.MasterFd(), POLLOUT, 0};
    if (::poll(&p, 1, 100) > 0) written += line.Offer(all.substr(written));
  }
  const auto end = std::max(SteadyClock::now(), start + std::chrono::duration_cast<SteadyClock::duration>(
                                                            slot * static_cast<double>(pieces)));
  result.Seconds = Seconds(end - start);
  return result;
}

/** A side's share of one core over the feed, in all and by process (the program that reads
    the line, the terminal window it runs in when that is another program, the X server), and
    how far its reader fell behind; a negative share with the reason on failure. */
struct PaceShare {
  double Share = -1;
  double Program = 0;
  double Terminal = 0;
  double Server = 0;
  size_t MostBehind = 0;
  std::string Error;
};

/** Reads a line of the probe until it says "done" (true) or "mismatch", or 30 s pass. */
bool ProbeDone(ChildProcess& probe) {
  const auto deadline = SteadyClock::now() + seconds(30);
  std::string said;
  while (probe.Line(said, std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now()))) {
    if (said == "done") return true;
    if (said == "mismatch") return false;
  }
  return false;
}

/** Ours: the probe's window on an X server of its own, the text fed to its line; its CPU and
    the server's. With log, the console logs the session raw meanwhile. */
PaceShare OursAtPace(const std::string& text, unsigned baud, bool log, const PaceTools& tools,
                     const std::string& moreIni = {}) {
  PaceShare result;
  XServer x(tools.xvfb);
  if (x.Display().empty()) return {.Error = "Xvfb did not start"};
  PseudoTerminal line;
  ScratchDir dir;
  dir.WriteIni(line.SlavePath(), baud, moreIni);
  std::vector<std::string> args{MARLIX_PROBE_EXE, "pace", kPaceMarker};
  if (log) args.push_back((dir.Path() / "pace.raw").string());
  ChildProcess probe(args, {.dir = dir.Path().string(), .env = x.QtEnv()});
  std::string said;
  if (!line.Ok() || !probe.LineStartingWith("ready", said, seconds(30)))
    return {.Error = "our window did not come up on " + x.Display()};
  Sleep(0.5);  // the X server and the window settle: the first exposes and paints
  const double program0 = probe.CpuSeconds(), server0 = x.CpuSeconds();
  const FeedResult fed = Feed(line, text, baud);
  if (fed.Seconds < 0) return {.Error = "our program stopped reading the line"};
  if (!ProbeDone(probe)) return {.Error = "our console did not show the whole feed"};
  result.Program = (probe.CpuSeconds() - program0) / fed.Seconds;
  result.Server = (x.CpuSeconds() - server0) / fed.Seconds;
  std::error_code error;
  if (log && std::filesystem::file_size(dir.Path() / "pace.raw", error) != text.size())
    return {.Error = "the raw log did not keep the whole feed"};
  result.Share = result.Program + result.Server;
  result.MostBehind = fed.MostBehind;
  return result;
}

/** Bytes that the line's slave holds for its reader and it has not read yet; negative when
    that cannot be told. */
int UnreadOnLine(const std::string& slavePath) {
  const int fd = ::open(slavePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int unread = 0;
  if (::ioctl(fd, FIONREAD, &unread) != 0) unread = -1;
  ::close(fd);
  return unread;
}

/** Ends, on leaving its scope, a process that is not our child (so not a ChildProcess). */
struct Terminated {
  pid_t Pid;
  ~Terminated() { ::kill(Pid, SIGTERM); }
};

/** The peer: picocom in an xterm on an X server of their own, fed the same way; the CPU of
    picocom, xterm and the server. The feed counts as consumed once picocom has read the line
    empty (the slave's input queue stays empty over three looks 10 ms apart, for bytes still
    on their way through the pty) and then xterm and its server have gone quiet (less than
    1 ms of CPU between two looks 100 ms apart): xterm draws what it reads as it reads it.
    picocom, xterm's child, is ended before xterm on every way out. */
PaceShare PeerAtPace(const std::string& text, unsigned baud, const PaceTools& tools) {
  PaceShare result;
  XServer x(tools.xvfb);
  if (x.Display().empty()) return {.Error = "Xvfb did not start"};
  PseudoTerminal line;
  if (!line.Ok()) return {.Error = "no pseudo-terminal"};
  ChildProcess term({tools.xterm, "-e", tools.picocom, "--baud", std::to_string(baud), "--noreset", "--nolock",
                     line.SlavePath()},
                    {.dir = {}, .captureOutput = false, .env = {"DISPLAY=" + x.Display()}});
  pid_t picocom = -1;
  const auto deadline = SteadyClock::now() + seconds(30);
  while (picocom < 0) {
    if (SteadyClock::now() > deadline || !term.Running()) return {.Error = "picocom did not open the line in xterm"};
    for (const pid_t child : ChildrenOf(term.Pid()))
      if (HoldsOpen(child, line.SlavePath())) picocom = child;
    Sleep(0.01);
  }
  const Terminated endPicocom{picocom};
  Sleep(0.5);  // the X server, xterm and picocom's greeting settle
  line.Drain();
  const auto cpu = [&] { return CpuSecondsOf(picocom) + term.CpuSeconds() + x.CpuSeconds(); };
  const double program0 = CpuSecondsOf(picocom), terminal0 = term.CpuSeconds(), server0 = x.CpuSeconds();
  const FeedResult fed = Feed(line, text, baud);
  if (fed.Seconds < 0) return {.Error = "picocom stopped reading the line"};
  const auto until = SteadyClock::now() + seconds(30);
  for (int empty = 0; empty < 3; Sleep(0.01)) {
    const int unread = UnreadOnLine(line.SlavePath());
    if (unread < 0 || SteadyClock::now() > until) return {.Error = "picocom did not read the whole feed"};
    empty = unread == 0 ? empty + 1 : 0;
  }
  for (double before = cpu();;) {
    Sleep(0.1);
    const double now = cpu();
    if (now - before < 0.001) break;
    if (SteadyClock::now() > until) return {.Error = "xterm did not go quiet after the feed"};
    before = now;
  }
  result.Program = (CpuSecondsOf(picocom) - program0) / fed.Seconds;
  result.Terminal = (term.CpuSeconds() - terminal0) / fed.Seconds;
  result.Server = (x.CpuSeconds() - server0) / fed.Seconds;
  if (!term.Running() || result.Program < 0) return {.Error = "picocom or xterm ended during the feed"};
  result.Share = result.Program + result.Terminal + result.Server;
  result.MostBehind = fed.MostBehind;
  return result;
}

double PaceSeconds() { return Smoke() ? 1.0 : 10.0; }

/** Ours against picocom in xterm, both fed the same text at the baud rate's pace; styled, with
    SGR colours in every line and our console's time stamps on. */
void LinePace(benchmark::State& state, unsigned baud, bool styled = false) {
  const PaceTools tools;
  const std::string text = PaceText(baud, PaceSeconds(), styled);
  for (auto _ : state) {
    if (const std::string missing = tools.Missing(true, true); !missing.empty()) {
      state.SkipWithError(missing.c_str());
      return;
    }
    const auto t0 = SteadyClock::now();
    // Rounds of ours then the peer, interleaved, so that a load that drifts weighs on both
    // sides alike; each side's figures are those of its median round.
    const int rounds = Smoke() ? 1 : 3;
    std::vector<PaceShare> oursRuns, peerRuns;
    for (int round = 0; round < rounds; ++round) {
      PaceShare ours = OursAtPace(text, baud, false, tools, styled ? "ConsoleTimeStamps=1\n" : "");
      if (ours.Share < 0) {
        state.SkipWithError(ours.Error.c_str());
        return;
      }
      PaceShare peer = PeerAtPace(text, baud, tools);
      if (peer.Share <= 0) {
        state.SkipWithError(peer.Error.empty() ? "picocom and xterm took no CPU" : peer.Error.c_str());
        return;
      }
      oursRuns.push_back(std::move(ours));
      peerRuns.push_back(std::move(peer));
    }
    const auto median = [](std::vector<PaceShare>& runs) {
      std::sort(runs.begin(), runs.end(), [](const PaceShare& a, const PaceShare& b) { return a.Share < b.Share; });
      return runs[runs.size() / 2];
    };
    const PaceShare ours = median(oursRuns);
    const PaceShare peer = median(peerRuns);
    state.SetIterationTime(Seconds(SteadyClock::now() - t0));
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["ours_cpu_share"] = ours.Share;
    state.counters["peer_cpu_share"] = peer.Share;
    state.counters["ratio"] = ours.Share / peer.Share;
    state.counters["ours_program_share"] = ours.Program;
    state.counters["ours_xserver_share"] = ours.Server;
    state.counters["peer_picocom_share"] = peer.Program;
    state.counters["peer_xterm_share"] = peer.Terminal;
    state.counters["peer_xserver_share"] = peer.Server;
    state.counters["ours_most_behind"] = static_cast<double>(ours.MostBehind);
    state.counters["peer_most_behind"] = static_cast<double>(peer.MostBehind);
  }
}

/** Ours with the raw session log on against ours without it, fed the same way. */
void LinePaceLogged(benchmark::State& state, unsigned baud) {
  const PaceTools tools;
  const std::string text = PaceText(baud, PaceSeconds());
  for (auto _ : state) {
    if (const std::string missing = tools.Missing(false, false); !missing.empty()) {
      state.SkipWithError(missing.c_str());
      return;
    }
    const auto t0 = SteadyClock::now();
    // Without, with, with, without (once each in a smoke run): a machine whose load drifts
    // during the run weighs on both sides alike.
    const std::vector<bool> order = Smoke() ? std::vector<bool>{false, true} : std::vector<bool>{false, true, true, false};
    double plainSum = 0;
    double loggedSum = 0;
    for (const bool log : order) {
      const PaceShare run = OursAtPace(text, baud, log, tools);
      if (run.Share <= 0) {
        state.SkipWithError(run.Share == 0 ? "our program took no CPU" : run.Error.c_str());
        return;
      }
      (log ? loggedSum : plainSum) += run.Share;
    }
    const double runs = static_cast<double>(order.size() / 2);
    state.SetIterationTime(Seconds(SteadyClock::now() - t0));
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["ours_cpu_share"] = plainSum / runs;
    state.counters["ours_logged_cpu_share"] = loggedSum / runs;
    state.counters["ratio"] = loggedSum / plainSum;
  }
}

void BM_LinePace115200(benchmark::State& state) { LinePace(state, 115200); }
void BM_LinePace921600(benchmark::State& state) { LinePace(state, 921600); }
void BM_LinePaceStyled115200(benchmark::State& state) { LinePace(state, 115200, true); }
void BM_LinePaceStyled921600(benchmark::State& state) { LinePace(state, 921600, true); }
void BM_LinePaceLogged115200(benchmark::State& state) { LinePaceLogged(state, 115200); }
void BM_LinePaceLogged921600(benchmark::State& state) { LinePaceLogged(state, 921600); }

/** Wake-ups a second of the process over the span: its threads' context switches. */
double WakeupsPerSecond(const ChildProcess& child, double span) {
  const long before = child.ContextSwitches();
  const auto t0 = SteadyClock::now();
  Sleep(span);
  const long after = child.ContextSwitches();
  if (before < 0 || after < 0) return -1;
  return static_cast<double>(after - before) / Seconds(SteadyClock::now() - t0);
}

/** Our program and picocom, each with its line open on a quiet pty: how often they wake. */
void BM_IdleWakeups(benchmark::State& state) {
  const PaceTools tools;
  const double span = Smoke() ? 2.0 : 10.0;
  for (auto _ : state) {
    if (const std::string missing = tools.Missing(false, true); !missing.empty()) {
      state.SkipWithError(missing.c_str());
      return;
    }
    const auto t0 = SteadyClock::now();
    double ours = -1;
    {
      XServer x(tools.xvfb);
      PseudoTerminal line;
      ScratchDir dir;
      dir.WriteIni(line.SlavePath(), kBoardBaud);
      if (x.Display().empty() || !line.Ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
      }
      ChildProcess marlix({MARLIX_EXE}, {.dir = dir.Path().string(), .env = x.QtEnv()});
      if (!WaitUntilOpen(marlix, line.SlavePath(), 20)) {
        state.SkipWithError("marlix did not open its line");
        return;
      }
      Sleep(1.0);  // the rest of the start-up: the first paints, the status line
      ours = WakeupsPerSecond(marlix, span);
    }
    double peer = -1;
    {
      PseudoTerminal line;
      PseudoTerminal terminal;
      const int slave = ::open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY);
      if (line.Ok() && terminal.Ok() && slave >= 0) {
        ChildProcess picocom({tools.picocom, "--baud", std::to_string(kBoardBaud), "--noreset", "--nolock", line.SlavePath()},
                             {.dir = {}, .captureOutput = false, .terminalFd = slave});
        ::close(slave);
        if (AwaitPicocomReady(terminal)) {
          Sleep(0.5);
          terminal.Drain();
          peer = WakeupsPerSecond(picocom, span);
        }
      } else if (slave >= 0) {
        ::close(slave);
      }
    }
    if (ours < 0 || peer < 0) {
      state.SkipWithError(ours < 0 ? "marlix ended while idle" : "picocom did not start on its line");
      return;
    }
    state.SetIterationTime(Seconds(SteadyClock::now() - t0));
    state.counters["seconds"] = span;
    state.counters["ours_per_s"] = ours;
    state.counters["picocom_per_s"] = peer;
  }
}

void Once(benchmark::internal::Benchmark* b) { b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond); }

}  // namespace
}  // namespace marlix::bench

int main(int argc, char** argv) {
  using namespace marlix::bench;
  // Every program of ours that this starts runs on the offscreen platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string runtime = (std::filesystem::temp_directory_path() / "marlix-bench-runtime").string();
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
  return RunBenchmarks(argc, argv, [] {
    Once(benchmark::RegisterBenchmark("system/idle", BM_Idle));
    Once(benchmark::RegisterBenchmark("system/download", BM_Download));
    Once(benchmark::RegisterBenchmark("system/recurrent_scope", BM_RecurrentScope));
    Once(benchmark::RegisterBenchmark("system/run_scope_115200", BM_RunScope115200));
    Once(benchmark::RegisterBenchmark("system/run_scope_921600", BM_RunScope921600));
    Once(benchmark::RegisterBenchmark("system/startup", BM_Startup));
    Once(benchmark::RegisterBenchmark("system/memory", BM_Memory));
    Once(benchmark::RegisterBenchmark("system/flood_vs_picocom", BM_FloodAgainstPicocom));
    Once(benchmark::RegisterBenchmark("system/flood_logged_vs_picocom", BM_FloodLoggedAgainstPicocom));
    Once(benchmark::RegisterBenchmark("system/line_pace_115200", BM_LinePace115200));
    Once(benchmark::RegisterBenchmark("system/line_pace_921600", BM_LinePace921600));
    Once(benchmark::RegisterBenchmark("system/line_pace_styled_115200", BM_LinePaceStyled115200));
    Once(benchmark::RegisterBenchmark("system/line_pace_styled_921600", BM_LinePaceStyled921600));
    Once(benchmark::RegisterBenchmark("system/line_pace_logged_115200", BM_LinePaceLogged115200));
    Once(benchmark::RegisterBenchmark("system/line_pace_logged_921600", BM_LinePaceLogged921600));
    Once(benchmark::RegisterBenchmark("system/idle_wakeups", BM_IdleWakeups));
  });
}
