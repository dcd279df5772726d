// The core's WAV reader, over the input as a file: its header, then its samples in both forms.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "audio/wav.hpp"
#include "fuzz_input.hpp"

using namespace orlavinth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::MemoryFile file(data, size);
    auto reader = audio::WavReader::open(file.path());
    if (!reader) return 0;
    fuzz::check(reader->sample_count() * audio::bytes_per_sample(reader->spec()) <= size,
                "the samples fit in the file");
    if (auto samples = reader->read_i16()) {
        fuzz::check(samples->empty() || samples->size() == reader->sample_count(), "every 16-bit sample is read");
    }
    if (auto samples = reader->read_normalized()) {
        fuzz::check(samples->size() == reader->sample_count(), "every sample is read");
        if (reader->spec().kind == audio::SampleKind::integer) {
            // [-1, 1) before rounding: the largest 32-bit sample rounds to 1 in a float.
            for (const float s : *samples) fuzz::check(s >= -1.0F && s <= 1.0F, "integer samples scale into [-1, 1]");
        }
    }
    return 0;
}
