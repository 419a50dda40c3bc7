#pragma once

// The benchmarks' one timer: the fastest of `runs` calls of `work`, in
// seconds on the steady clock.

#include <algorithm>
#include <chrono>

template <class Work>
double best_seconds(int runs, Work&& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
