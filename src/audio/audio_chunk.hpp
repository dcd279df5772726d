// Cutting a time range out of any media file into a 16 kHz mono 32-bit float WAV in the temporary root
// ("orlavinth_chunk_<random>.wav"), which the caller owns and removes.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace orlavinth::audio {

// Blocks for the decode: call on a blocking worker. Returns the chunk's path as text.
Result<std::string> extract_chunk(const std::filesystem::path& audio_path, float start_sec, float end_sec);

// The sample index of a time at the rate, truncated; negative and NaN give 0, too large the largest index.
std::size_t sample_index(float seconds, float rate);

}  // namespace orlavinth::audio
