/*
 * Reads raw capture bytes as samples of their device format, both to measure loudness and to store
 * them as WAV. Samples are copied out with `memcpy`, since a byte span need not be aligned for the
 * sample type, and trailing bytes short of a sample are ignored. For files, `write_temp_wav`
 * creates the writer, feeds it through `write_device_bytes` and finalizes it, in that order.
 */
#include "live/audio_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "audio/wav.hpp"

namespace orlavinth::live {
namespace {

// Whole samples only: 7 bytes give three 16-bit samples and the last byte is dropped.
template <typename T>
std::vector<T> samples_of(std::span<const std::byte> bytes) {
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// The mean of the squared samples, each divided by `scale`; read in place, since the capture callback computes
// the level for every block and must not allocate. Nothing without a whole sample.
template <typename T>
std::optional<double> mean_square(std::span<const std::byte> bytes, double scale) {
    const std::size_t count = bytes.size() / sizeof(T);
    if (count == 0) return std::nullopt;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        T s{};
        std::memcpy(&s, bytes.data() + i * sizeof(T), sizeof(T));
        const double v = static_cast<double>(s) / scale;
        sum += v * v;
    }
    return sum / static_cast<double>(count);
}

}  // namespace

// Integers are judged in their raw scale, where 30 is about 0.0009 of full scale. Half the samples
// at 40 and half at 0 give a root mean square of 28.3, which counts as silent.
bool is_silent(std::span<const std::byte> bytes, std::uint16_t bits, bool is_integer) {
    if (is_integer) {
        if (bits != 16) return false;
        if (bytes.size() < 2) return true;
        double sum = 0.0;
        const std::vector<std::int16_t> samples = samples_of<std::int16_t>(bytes);
        for (const std::int16_t s : samples) sum += static_cast<double>(s) * static_cast<double>(s);
        const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
        return rms < 30.0;
    }
    if (bytes.size() < 4) return true;
    float sum = 0.0F;
    const std::vector<float> samples = samples_of<float>(bytes);
    for (const float s : samples) sum += s * s;
    const float rms = std::sqrt(sum / static_cast<float>(samples.size()));
    return rms < 0.0015F;
}

float level_of_newest(std::span<const std::byte> buffer, const SourceFormat& format) {
    const std::uint64_t width = format.bits / 8;
    // 48 kHz stereo 16-bit gives 19,200 bytes. The lower bound of one sample covers rates too
    // small for a tenth of a second to fill one.
    const std::uint64_t window =
        std::max<std::uint64_t>(width, static_cast<std::uint64_t>(format.sample_rate) * format.channels * width / 10);
    const std::span<const std::byte> newest = buffer.last(std::min<std::uint64_t>(window, buffer.size()));
    std::optional<double> ms;
    if (format.is_integer && format.bits == 16) {
        // Dividing by 32768 puts the most negative sample exactly at -1, so the level cannot pass
        // 1.
        ms = mean_square<std::int16_t>(newest, 32768.0);
    } else if (!format.is_integer && format.bits == 32) {
        ms = mean_square<float>(newest, 1.0);
    }
    if (!ms) return 0.0F;
    return static_cast<float>(std::sqrt(*ms));
}

Result<audio::WavWriter> create_device_wav(const std::filesystem::path& path, const SourceFormat& format,
                                           std::uint64_t max_data_bytes) {
    const audio::WavSpec spec{format.channels, format.sample_rate, format.bits,
                              format.is_integer ? audio::SampleKind::integer : audio::SampleKind::floating};
    return audio::WavWriter::create(path, spec, {audio::CreateMode::truncate, max_data_bytes});
}

Result<void> write_device_bytes(audio::WavWriter& writer, std::span<const std::byte> bytes,
                                const SourceFormat& format) {
    // In pieces, so a long stretch of audio is never copied whole.
    const std::size_t width = format.is_integer ? std::max<std::size_t>(1, format.bits / 8) : 4;
    // Rounded down to whole samples, so none is split between pieces. 1,048,579 bytes of 16-bit
    // audio make one full piece and one of 3 bytes, from which `samples_of` takes a single sample.
    const std::size_t piece = (std::size_t{1} << 20) / width * width;
    for (std::size_t at = 0; at + width <= bytes.size(); at += piece) {
        const std::span<const std::byte> part = bytes.subspan(at, std::min(piece, bytes.size() - at));
        Result<void> written;
        if (!format.is_integer) {
            // The temporary vector lives until the end of this statement, so the writer must be
            // done with the span when `write` returns.
            written = writer.write(std::span<const float>(samples_of<float>(part)));
        } else if (format.bits == 8) {
            written = writer.write(std::span<const std::int8_t>(samples_of<std::int8_t>(part)));
        } else if (format.bits == 16) {
            written = writer.write(std::span<const std::int16_t>(samples_of<std::int16_t>(part)));
        } else {
            // Integer widths other than 8 and 16 are read as 32-bit samples.
            written = writer.write(std::span<const std::int32_t>(samples_of<std::int32_t>(part)));
        }
        if (!written) return written;
    }
    return {};
}

// A failure can leave a file at `path`; removing it is up to the caller, as `run_agreement_pass`
// does.
Result<WrittenWav> write_temp_wav(const std::filesystem::path& path, std::span<const std::byte> bytes,
                                  const SourceFormat& format, std::uint64_t max_data_bytes) {
    Result<audio::WavWriter> created = create_device_wav(path, format, max_data_bytes);
    if (!created) return std::move(created).error().context("failed to create temp WAV");
    audio::WavWriter writer = std::move(created).value();
    // Past the size limit the writer kept the frames that fit; the file is finished as usual.
    if (Result<void> written = write_device_bytes(writer, bytes, format); !written && !writer.limit_reached())
        return std::move(written).error();
    if (Result<void> done = writer.finalize(); !done)
        return std::move(done).error().context("failed to finalize temp WAV");
    return WrittenWav{writer.data_bytes(), writer.limit_reached()};
}

}  // namespace orlavinth::live
