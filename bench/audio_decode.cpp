// load_audio_for_asr against ffmpeg decoding the same file to the same form (16-bit mono at 16 kHz, through the
// same resampler) straight into a buffer through a pipe, the two taking turns to go first, in one process. Both
// end as floats of value / 32767; the samples must be identical, as the same ffmpeg does the same conversion.
//   bench_audio_decode FILE [RUNS]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/ffmpeg.hpp"
#include "base/process.hpp"
#include "bench_timing.hpp"

namespace {

using orlavinth::bench::Clock;
using orlavinth::bench::median;
using orlavinth::bench::seconds_since;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_audio_decode: %s\n", what.c_str());
    std::exit(1);
}

// The baseline: ffmpeg's 16-bit mono 16 kHz output read from its pipe and scaled as load_audio_for_asr scales it.
std::vector<float> decode_to_buffer(const std::string& ffmpeg, const std::string& file) {
    auto raw = orlavinth::process::run_and_capture(
        {ffmpeg, "-v", "error", "-i", file, "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", "-f", "s16le", "-"});
    if (!raw || !raw->status.success()) fail("baseline ffmpeg failed");
    std::vector<float> samples(raw->out.size() / sizeof(std::int16_t));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t value = 0;
        std::memcpy(&value, raw->out.data() + i * sizeof(value), sizeof(value));
        samples[i] = static_cast<float>(value) / 32767.0F;
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    auto ffmpeg = orlavinth::audio::find_ffmpeg();
    if (!ffmpeg) fail(ffmpeg.error().message());
    const std::string ffmpeg_text = ffmpeg->string();

    std::vector<double> baseline;
    std::vector<double> ours;
    std::vector<float> baseline_samples;
    std::vector<float> our_samples;
    for (int i = 0; i < runs; ++i) {
        orlavinth::bench::take_turns(i, {[&] {
                                             const auto start = Clock::now();
                                             baseline_samples = decode_to_buffer(ffmpeg_text, file);
                                             baseline.push_back(seconds_since(start));
                                         },
                                         [&] {
                                             const auto start = Clock::now();
                                             auto audio = orlavinth::audio::load_audio_for_asr(file);
                                             if (!audio) fail("load_audio_for_asr: " + audio.error().message());
                                             ours.push_back(seconds_since(start));
                                             our_samples = std::move(audio->samples);
                                         }});
        if (our_samples != baseline_samples) {
            const auto [ours_at, base_at] =
                std::mismatch(our_samples.begin(), our_samples.end(), baseline_samples.begin(), baseline_samples.end());
            fail("the samples differ: " + std::to_string(our_samples.size()) + " against " +
                 std::to_string(baseline_samples.size()) + ", first difference at sample " +
                 std::to_string(ours_at - our_samples.begin()));
        }
        std::printf("run %d (%s first): ffmpeg to buffer %.3f s, load_audio_for_asr %.3f s\n", i + 1,
                    i % 2 == 0 ? "baseline" : "ours", baseline.back(), ours.back());
    }
    std::printf("samples: %zu, identical on both sides\n", our_samples.size());
    std::printf("median: ffmpeg to buffer %.3f s, load_audio_for_asr %.3f s, ratio %.3f (target <= 1.15)\n",
                median(baseline), median(ours), median(ours) / median(baseline));
    orlavinth::bench::print_paired("audio decode, 10 min MP3", ours, baseline, "s",
                                   orlavinth::bench::Baseline::like_for_like, "1.15");
    return 0;
}
