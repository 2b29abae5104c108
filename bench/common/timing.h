// SPDX-License-Identifier: GPL-3.0-or-later
// The clock of the benchmarks: the wall time of one call and the median of
// repeated runs, so that one slow run on a shared machine does not decide.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace hl::bench {

template <class F>
double seconds(F f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace hl::bench
