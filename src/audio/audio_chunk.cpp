/*
 * Cuts a time range out of a media file by decoding the whole file to mono samples, turning both
 * times into sample indexes and writing the samples between them to a new WAV. The range is
 * checked before a file is created, so an empty one leaves nothing on disk.
 */
#include "audio/audio_chunk.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <system_error>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "audio/ffmpeg.hpp"
#include "audio/wav.hpp"
#include "base/random_name.hpp"
#include "base/utf8_text.hpp"

namespace orlavinth::audio {

namespace fs = std::filesystem;

std::size_t sample_index(float seconds, float rate) {
    const float position = seconds * rate;
    if (std::isnan(position) || position <= 0.0F) return 0;
    // The limit rounds up to 2^64 as a float, and converting a float that large to an integer is
    // undefined, hence the test before the cast.
    if (position >= static_cast<float>(std::numeric_limits<std::size_t>::max())) {
        return std::numeric_limits<std::size_t>::max();
    }
    return static_cast<std::size_t>(position);
}

Result<std::string> extract_chunk(const fs::path& audio_path, float start_sec, float end_sec) {
    Result<DecodedAudio> audio = load_audio_for_asr(audio_path);
    if (!audio) {
        std::string message = fmt::format("Failed to read audio file: {}", audio.error().message());
        return std::move(audio).error().context(std::move(message));
    }
    const auto rate = static_cast<float>(audio->sample_rate);
    const std::size_t start = sample_index(start_sec, rate);
    // Only the end is clamped. With 160000 samples at 16000 Hz, 9 s to 12 s gives 144000 to
    // 160000; a start past the end of the audio fails the next check.
    const std::size_t end = std::min(sample_index(end_sec, rate), audio->samples.size());
    if (end <= start) return Error("Chunk range is empty after clamping");

    const WavSpec spec{1, audio->sample_rate, 32, SampleKind::floating};
    fs::path path;
    std::optional<WavWriter> writer;
    for (int attempt = 0; !writer; ++attempt) {
        path = app_env::temp_root() / fmt::format("orlavinth_chunk_{}.wav", random_u64());
        Result<WavWriter> created = WavWriter::create(path, spec, {CreateMode::exclusive});
        if (created) {
            writer.emplace(std::move(created).value());
            break;
        }
        std::error_code ec;
        // A new name is tried only when this one is already taken; other failures are returned at
        // once.
        if (!fs::exists(path, ec) || attempt >= 16) {
            return std::move(created).error().context(fmt::format("Failed to create chunk WAV at {}", path.string()));
        }
    }
    const std::span<const float> samples(audio->samples.data() + start, end - start);
    if (Result<void> w = writer->write(samples); !w) return std::move(w).error().context("Failed to write sample");
    if (Result<void> f = writer->finalize(); !f) return std::move(f).error().context("Failed to finalize chunk WAV");
    return lossy_utf8(path.string());
}

}  // namespace orlavinth::audio
