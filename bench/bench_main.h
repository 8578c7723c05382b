#pragma once
// The common start of the benchmark programs: "--smoke" runs every benchmark once on small
// sizes (so that CI keeps them building and running); everything else goes to Google Benchmark.

#include <benchmark/benchmark.h>

#include <functional>

namespace marlix::bench {

/** True when the program was started with --smoke. */
bool Smoke();

/** Takes --smoke out of the arguments, lets register() add the benchmarks, runs them; returns
    the program's exit status. */
int RunBenchmarks(int argc, char** argv, const std::function<void()>& registerAll);

/** A benchmark as the run wants it: once in smoke runs, else as often as Google Benchmark
    decides. */
benchmark::internal::Benchmark* Sized(benchmark::internal::Benchmark* b);

}  // namespace marlix::bench
