#pragma once
// The discrete Fourier transform of real samples, for the board's spectrum analyzer.

#include <complex>
#include <cstddef>
#include <span>

namespace marlix::board {

/**
 * A real-input DFT of a fixed length N: X[k] = sum over n of x[n] e^(-2 pi i k n / N), for
 * k = 0 to N/2, unnormalised. Fill Input(), call Run(), read Output().
 *
 * Computed by FFTW 3 (its real-to-complex plan): a long-maintained, exact and fast library that
 * every Linux distribution packages (libfftw3-dev on Debian), which computes just the half
 * spectrum that real input has. Nothing outside this class knows which library it is.
 *
 * FFTW's planner is not thread-safe, so plans are made and destroyed under one lock of this
 * process; running a plan is safe, so transforms of different objects may run on different
 * threads at once (several emulated boards in one process). One object is for one thread at a
 * time.
 */
class RealFft {
 public:
  /** points: N, even and at least 2 (an odd or smaller count is taken as the next even one). */
  explicit RealFft(size_t points);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  size_t Points() const { return points_; }
  /** The N samples to transform; Run() leaves them unchanged. */
  std::span<double> Input() { return {input_, points_}; }
  /** Transforms Input() into Output(). */
  void Run();
  /** X[0] to X[N/2], as of the last Run() (zeros before the first). */
  std::span<const std::complex<double>> Output() const { return {output_, points_ / 2 + 1}; }

 private:
  size_t points_;
  double* input_ = nullptr;                 // owned, from the library's aligned allocator
  std::complex<double>* output_ = nullptr;  // owned, likewise
  void* plan_ = nullptr;                    // owned; the library's plan
};

}  // namespace marlix::board
