/*
 * Runs a benchmark program from its arguments to its exit status. The smoke flag is shared state:
 * the argument loop sets it, and Smoke and Sized read it while the benchmarks are registered.
 */
#include "bench_main.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace marlix::bench {
namespace {
bool smoke = false;
}  // namespace

bool Smoke() { return smoke; }

int RunBenchmarks(int argc, char** argv, const std::function<void()>& registerAll) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
    else args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Registration follows the argument loop because Sized reads the flag at once; done earlier, a
  // smoke run would keep full iteration counts.
  registerAll();
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

benchmark::internal::Benchmark* Sized(benchmark::internal::Benchmark* b) {
  if (smoke) return b->Iterations(1);
  // A fixed count, for profiling a benchmark under a tool that makes its timing meaningless.
  if (const char* n = std::getenv("MARLIX_BENCH_ITERATIONS"); n && std::atoi(n) > 0) return b->Iterations(std::atoi(n));
  return b;
}

}  // namespace marlix::bench
