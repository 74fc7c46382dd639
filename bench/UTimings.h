// Medians and one line of timings for the benchmarks that time whole runs in rounds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tarnwick::bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// "<name> median … ms   min … ms   max … ms" for a non-empty list of milliseconds.
inline void ReportTimings(const char* name, const std::vector<double>& ms) {
  std::printf("%-22s median %9.1f ms   min %9.1f ms   max %9.1f ms\n", name, Median(ms),
              *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
}

}  // namespace tarnwick::bench
