// The whole programs against the emulated board, each benchmark once, timed by hand: idle CPU
// of the running program, the download's wall and CPU time, the recurrent oscilloscope's frame
// rate at 115200 baud, the time to the first prompt, memory after an hour of frames, and a flood
// through a pseudo-terminal into our console and into picocom side by side.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "bench_main.h"
#include "child_process.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"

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

void BM_RecurrentScope(benchmark::State& state) {
  const double span = Smoke() ? 2.0 : 10.0;
  for (auto _ : state) {
    BoardProcess board(MARLIX_BOARD_EXE, kBoardBaud);
    ScratchDir dir;
    dir.WriteIni(board.SlavePath(), kBoardBaud);
    ChildProcess probe({MARLIX_PROBE_EXE, "scope", std::to_string(span)}, {.dir = dir.Path().string()});
    std::string line;
    if (board.SlavePath().empty() ||
        !probe.LineStartingWith("scope ", line, milliseconds(static_cast<int>(span * 1000) + 30000))) {
      state.SkipWithError("the oscilloscope drew no frames");
      return;
    }
    int frames = 0;
    double spanSeconds = 0;
    std::sscanf(line.c_str(), "scope %d %lf", &frames, &spanSeconds);
    if (frames <= 0 || spanSeconds <= 0) {
      state.SkipWithError("the oscilloscope drew no frames");
      return;
    }
    // A frame is 2049 characters after a command line of 21, at 10 bits a character; it is
    // seen on the first tick after it has come, and drawn (asking for the next) on the one after.
    const double lineSeconds = (2049.0 + 21.0) * 10.0 / kBoardBaud;
    const double ticks = std::ceil(lineSeconds / kTickSeconds) + 1.0;
    const double bound = 1.0 / (ticks * kTickSeconds);
    const double rate = frames / spanSeconds;
    state.SetIterationTime(spanSeconds);
    state.counters["frames_per_s"] = rate;
    state.counters["bound_per_s"] = bound;
    state.counters["bound_ratio"] = rate / bound;
    probe.Wait(seconds(10));
  }
}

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
  // Ready once it says so on its terminal.
  std::string said;
  const auto deadline = SteadyClock::now() + seconds(30);
  while (said.find("Terminal ready") == std::string::npos) {
    if (SteadyClock::now() > deadline) return -1;
    pollfd p{terminal.MasterFd(), POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(terminal.MasterFd(), buffer, sizeof buffer);
      if (n > 0) said.append(buffer, static_cast<size_t>(n));
    }
  }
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
    Once(benchmark::RegisterBenchmark("system/startup", BM_Startup));
    Once(benchmark::RegisterBenchmark("system/memory", BM_Memory));
    Once(benchmark::RegisterBenchmark("system/flood_vs_picocom", BM_FloodAgainstPicocom));
    Once(benchmark::RegisterBenchmark("system/flood_logged_vs_picocom", BM_FloodLoggedAgainstPicocom));
  });
}
