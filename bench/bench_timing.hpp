// Timing shared by the benchmarks: the wall time of one run, the median of several, rounds that take turns
// going first, and the one result line bench/run gathers into its table (bench/lib/results.mjs prints the same).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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

// What a benchmark's baseline is: the same work done another way, a bound (a floor the work cannot beat or a
// worst case, measured or worked out), or a different job that only gives the scale.
enum class Baseline { like_for_like, bound, other_work };

inline const char* baseline_label(Baseline kind) {
    switch (kind) {
        case Baseline::like_for_like:
            return "like-for-like";
        case Baseline::bound:
            return "bound";
        case Baseline::other_work:
            return "other work";
    }
    return "?";
}

// The first three fields of /proc/loadavg.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Prints the medians of both sides (one pair of figures a round), the min, median and max of the per-round
// ratios with the load average, and the line bench/run reads:
// "RESULT<TAB>name<TAB>ours<TAB>baseline<TAB>min<TAB>median<TAB>max<TAB>rounds<TAB>baseline kind<TAB>target",
// the target being the highest acceptable ratio, or "-" when none is stated.
inline void print_paired(const std::string& name, const std::vector<double>& ours, const std::vector<double>& baseline,
                         const std::string& unit, Baseline kind, const std::string& target = "-") {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < baseline.size(); ++i) ratios.push_back(ours[i] / baseline[i]);
    std::sort(ratios.begin(), ratios.end());
    const double low = ratios.front();
    const double mid = median(ratios);
    const double high = ratios.back();
    std::printf(
        "%s: %.3f %s against %.3f %s, paired ratios %.3f / %.3f / %.3f (min / median / max of %zu), load "
        "average %s\n",
        name.c_str(), median(ours), unit.c_str(), median(baseline), unit.c_str(), low, mid, high, ratios.size(),
        load_average().c_str());
    std::printf("RESULT\t%s\t%.3f %s\t%.3f %s\t%.3f\t%.3f\t%.3f\t%zu\t%s\t%s\n", name.c_str(), median(ours),
                unit.c_str(), median(baseline), unit.c_str(), low, mid, high, ratios.size(), baseline_label(kind),
                target.c_str());
    std::fflush(stdout);
}

// One figure a side, as one round.
inline void print_result(const std::string& name, double ours, double baseline, const std::string& unit, Baseline kind,
                         const std::string& target = "-") {
    print_paired(name, {ours}, {baseline}, unit, kind, target);
}

}  // namespace orlavinth::bench
