// nolt's WAV reader over the input as an uploaded file: the header probe, then the samples mixed and resampled.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "audio/wav_reader.hpp"
#include "fuzz_input.hpp"

using namespace orlavinth;

namespace {

std::uint64_t bytes_per_sample(nolt::SampleEncoding encoding) {
    switch (encoding) {
        case nolt::SampleEncoding::unsigned8:
            return 1;
        case nolt::SampleEncoding::signed16:
            return 2;
        case nolt::SampleEncoding::signed24:
            return 3;
        case nolt::SampleEncoding::signed32:
        case nolt::SampleEncoding::float32:
            return 4;
    }
    return 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::MemoryFile file(data, size);
    const nolt::WavProbe probe = nolt::probe_wav(file.fd());
    if (probe.kind != nolt::WavKind::readable) return 0;
    const nolt::WavFormat& format = probe.format;
    fuzz::check(format.data_offset + format.data_bytes <= size, "the data chunk lies inside the file");
    const std::uint64_t frame = format.channels * bytes_per_sample(format.encoding);
    fuzz::check(frame > 0 && format.data_bytes % frame == 0, "the data holds whole frames");

    fuzz::check(format.sample_rate >= nolt::min_sample_rate && format.sample_rate <= nolt::max_sample_rate,
                "only a rate a recording can have is read");

    // The work follows the audio's length: at most 16 output samples per frame, so a small file is a short one.
    const std::uint64_t frames = format.data_bytes / frame;
    const std::uint64_t expected = (frames * nolt::whisper_sample_rate + format.sample_rate - 1) / format.sample_rate;
    fuzz::check(expected <= frames * (nolt::whisper_sample_rate / nolt::min_sample_rate), "the output is bounded");
    auto samples = nolt::read_wav(file.fd(), format);
    fuzz::check(static_cast<bool>(samples), "a readable WAV file reads");
    fuzz::check(samples->size() == expected, "resampling gives ceil(frames * 16000 / rate) samples");
    for (const float s : *samples) fuzz::check(std::isfinite(s), "every sample is finite");
    return 0;
}
