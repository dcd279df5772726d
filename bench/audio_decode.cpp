// load_audio_for_asr against ffmpeg decoding the same file straight into a buffer through a pipe, alternating
// runs in one process.
//   bench_audio_decode FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/ffmpeg.hpp"
#include "base/process.hpp"
#include "bench_timing.hpp"

using orlavinth::bench::Clock;
using orlavinth::bench::median;
using orlavinth::bench::seconds_since;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    auto ffmpeg = orlavinth::audio::find_ffmpeg();
    if (!ffmpeg) {
        std::fprintf(stderr, "%s\n", ffmpeg.error().message().c_str());
        return 1;
    }

    std::vector<double> baseline, ours;
    std::size_t baseline_samples = 0, our_samples = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        auto raw = orlavinth::process::run_and_capture(
            {ffmpeg->string(), "-v", "error", "-i", file, "-ac", "1", "-ar", "16000", "-f", "f32le", "-"});
        if (!raw || !raw->status.success()) {
            std::fprintf(stderr, "baseline ffmpeg failed\n");
            return 1;
        }
        std::vector<float> buffer(raw->out.size() / sizeof(float));
        std::copy_n(raw->out.data(), buffer.size() * sizeof(float), reinterpret_cast<char*>(buffer.data()));
        baseline.push_back(seconds_since(start));
        baseline_samples = buffer.size();

        start = Clock::now();
        auto audio = orlavinth::audio::load_audio_for_asr(file);
        if (!audio) {
            std::fprintf(stderr, "load_audio_for_asr: %s\n", audio.error().message().c_str());
            return 1;
        }
        ours.push_back(seconds_since(start));
        our_samples = audio->samples.size();
        std::printf("run %d: ffmpeg to buffer %.3f s, load_audio_for_asr %.3f s\n", i + 1, baseline.back(),
                    ours.back());
    }
    const double ratio = median(ours) / median(baseline);
    std::printf("samples: baseline %zu, load_audio_for_asr %zu\n", baseline_samples, our_samples);
    std::printf("median: ffmpeg to buffer %.3f s, load_audio_for_asr %.3f s, ratio %.3f (target <= 1.15)\n",
                median(baseline), median(ours), ratio);
    return 0;
}
