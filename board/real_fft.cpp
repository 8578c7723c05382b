#include "real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace marlix::board {
namespace {

/** Serialises the calls into FFTW's planner, which keeps state of its own for the process. */
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

size_t EvenPoints(size_t points) { return std::max<size_t>(2, points + (points & 1)); }

}  // namespace

RealFft::RealFft(size_t points) : points_(EvenPoints(points)) {
  const size_t bins = points_ / 2 + 1;
  input_ = fftw_alloc_real(points_);
  output_ = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(bins));
  if (!input_ || !output_) {
    fftw_free(input_);
    fftw_free(output_);
    throw std::bad_alloc();
  }
  std::fill_n(input_, points_, 0.0);
  std::fill_n(output_, bins, std::complex<double>());
  // Estimated, not measured: measuring would take longer than the board has and would write
  // into the arrays; for a few hundred points the two plans run alike.
  std::lock_guard lock(PlannerLock());
  plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(points_), input_, reinterpret_cast<fftw_complex*>(output_),
                               FFTW_ESTIMATE);
}

RealFft::~RealFft() {
  if (plan_) {
    std::lock_guard lock(PlannerLock());
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  }
  fftw_free(output_);
  fftw_free(input_);
}

void RealFft::Run() {
  // FFTW always makes an estimated plan for a 1-D transform; without one the output stays zero.
  if (plan_) fftw_execute(static_cast<fftw_plan>(plan_));
}

}  // namespace marlix::board
