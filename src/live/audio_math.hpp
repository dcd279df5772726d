// Sample arithmetic of live sessions over raw device-format bytes: the silence test, the level of the newest
// tenth of a second, and chunk files. Pure functions except the writers. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "audio/wav.hpp"
#include "base/error.hpp"
#include "live/capture.hpp"

namespace orlavinth::live {

// 16-bit integers: root mean square of the raw values below 30; other integer widths are never silent; floats
// (read as 32-bit): below 0.0015. Fewer bytes than one sample is silent; NaN is not.
bool is_silent(std::span<const std::byte> bytes, std::uint16_t bits, bool is_integer);

// The root mean square, scaled to [-1, 1], of the last tenth of a second of `buffer` (all of it when shorter).
// Only 16-bit integer and 32-bit float samples are measured; anything else is 0.
float level_of_newest(std::span<const std::byte> buffer, const SourceFormat& format);

// What a WAV file kept of the bytes it was given.
struct WrittenWav {
    std::uint64_t data_bytes = 0;  // sample bytes in the file
    bool cut = false;              // the rest did not fit under the size limit
};

// A WAV file of the device's format at `path` (replacing one there), its samples stopping at `max_data_bytes`.
Result<audio::WavWriter> create_device_wav(const std::filesystem::path& path, const SourceFormat& format,
                                           std::uint64_t max_data_bytes);

// Writes device-format bytes through `writer`; bytes that do not fill a sample are left out. The writer's error,
// its size limit included.
Result<void> write_device_bytes(audio::WavWriter& writer, std::span<const std::byte> bytes, const SourceFormat& format);

// Writes the bytes as a WAV file of that format; bytes that do not fill a sample are left out. Past
// `max_data_bytes` the file keeps the whole frames that fit, with its header sizes right, and reports the cut.
Result<WrittenWav> write_temp_wav(const std::filesystem::path& path, std::span<const std::byte> bytes,
                                  const SourceFormat& format, std::uint64_t max_data_bytes = audio::k_max_data_bytes);

}  // namespace orlavinth::live
