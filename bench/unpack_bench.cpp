// Unpacking a .tar.bz2 with unpack_tar_bz2 against `tar -xjf` unpacking the same archive, the two taking turns
// to go first, in one process.
//   bench_unpack ARCHIVE WORK_FOLDER [RUNS]
// Prints each run and the ratio of the medians (target <= 1.10).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "bench_timing.hpp"
#include "downloads/tar_bz2.hpp"

namespace {

namespace fs = std::filesystem;
using orlavinth::bench::Clock;
using orlavinth::bench::median;
using orlavinth::bench::seconds_since;

// Adds up file sizes only; folders count for nothing. is_regular_file and file_size follow links,
// so a link to a file counts with its target's size, in both trees alike.
std::uintmax_t bytes_below(const fs::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE WORK_FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    const fs::path archive = argv[1];
    const fs::path work = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;

    std::vector<double> baseline;
    std::vector<double> ours;
    const fs::path tar_dir = work / "tar";
    const fs::path our_dir = work / "ours";
    for (int i = 0; i < runs; ++i) {
        // Both folders are made anew for each run, since the end of the loop removes them. Neither
        // side then spends time replacing files from an earlier run.
        fs::create_directories(tar_dir);
        fs::create_directories(our_dir);
        // The functions below cannot return from main themselves, so they set this flag, which is
        // read once both have had their turn.
        bool failed = false;
        orlavinth::bench::take_turns(
            i, {[&] {
                    const auto start = Clock::now();
                    auto tar =
                        orlavinth::process::run_and_capture({"tar", "-xjf", archive.string(), "-C", tar_dir.string()});
                    // Stored before the result is checked. A failed run leaves main before any
                    // median is taken, so its time never reaches the output.
                    baseline.push_back(seconds_since(start));
                    // Covers both a tar that could not be run and one that ran but ended with a
                    // failure status.
                    if (!tar || !tar->status.success()) {
                        std::fprintf(stderr, "tar failed\n");
                        failed = true;
                    }
                },
                [&] {
                    const auto start = Clock::now();
                    auto unpacked = orlavinth::downloads::unpack_tar_bz2(archive, our_dir,
                                                                         orlavinth::downloads::UnpackWording::plain);
                    ours.push_back(seconds_since(start));
                    if (!unpacked) {
                        std::fprintf(stderr, "unpack_tar_bz2: %s\n", unpacked.error().message().c_str());
                        failed = true;
                    }
                }});
        if (failed) return 1;
        // A cheap check that both did the same work. It compares totals, so it notices missing or
        // cut-off files but not differing names or contents.
        if (bytes_below(tar_dir) != bytes_below(our_dir)) {
            std::fprintf(stderr, "the two unpacked different amounts\n");
            return 1;
        }
        std::printf("run %d: tar -xjf %.3f s, unpack_tar_bz2 %.3f s\n", i + 1, baseline.back(), ours.back());
        // Removal lies outside the timed functions, so it adds nothing to either side.
        fs::remove_all(tar_dir);
        fs::remove_all(our_dir);
    }
    // Whole decimal megabytes, rounded down: an archive of 253,900,000 bytes prints as 253.
    std::printf("%ju MB archive: median tar -xjf %.3f s, unpack_tar_bz2 %.3f s, ratio %.3f (target <= 1.10)\n",
                static_cast<std::uintmax_t>(fs::file_size(archive) / 1'000'000), median(baseline), median(ours),
                median(ours) / median(baseline));
    // Both vectors are in run order, so equal positions hold the two times of one run.
    orlavinth::bench::print_paired("unpack 200 MB .tar.bz2", ours, baseline, "s",
                                   orlavinth::bench::Baseline::like_for_like, "1.10");
    return 0;
}
