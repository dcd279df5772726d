// Turns an uploaded file into the 16 kHz mono samples whisper takes: WAV through the built-in reader, anything
// else through ffmpeg. Errors carry the HTTP-facing codes (415 no decoder, 422 undecodable or empty).
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

#include "result.hpp"

namespace nolt {

Result<std::vector<float>> decode_audio(int fd, const std::optional<std::filesystem::path>& ffmpeg,
                                        const std::atomic<bool>& cancel);

}  // namespace nolt
