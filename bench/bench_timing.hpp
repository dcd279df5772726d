// Timing shared by the benchmarks: the wall time of one run, the median of several, rounds that take turns
// going first, and the one result line bench/run gathers into its table.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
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

// Runs every side once, starting with side `round % sides.size()`: whichever goes first meets colder caches and
// a different load, so each side goes first equally often over the rounds.
inline void take_turns(int round, const std::vector<std::function<void()>>& sides) {
    const std::size_t n = sides.size();
    for (std::size_t i = 0; i < n; ++i) sides[(static_cast<std::size_t>(round) + i) % n]();
}

// "RESULT<TAB>name<TAB>ours<TAB>baseline<TAB>ratio<TAB>target", the line bench/run reads; the target is the
// highest acceptable ratio, or "-" when none is stated.
inline void print_result(const std::string& name, double ours, double baseline, const std::string& unit,
                         const std::string& target = "-") {
    std::printf("RESULT\t%s\t%.3f %s\t%.3f %s\t%.3f\t%s\n", name.c_str(), ours, unit.c_str(), baseline, unit.c_str(),
                ours / baseline, target.c_str());
    std::fflush(stdout);
}

}  // namespace orlavinth::bench
