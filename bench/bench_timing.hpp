// Timing shared by the benchmarks: the wall time of one run and the median of several.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace orlavinth::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace orlavinth::bench
