// Decodes any audio or video container with ffmpeg into 16 kHz mono floats, reading its stdout while draining its
// stderr, so a chatty or huge input never blocks it on a full pipe.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

#include "result.hpp"

namespace nolt {

// NOLT_FFMPEG_PATH when set, else "ffmpeg" on PATH; none when neither names an executable file.
std::optional<std::filesystem::path> find_ffmpeg();

// `input_fd` is handed to ffmpeg as /dev/fd/3. Setting `cancel` kills ffmpeg within a fraction of a second.
Result<std::vector<float>> decode_with_ffmpeg(const std::filesystem::path& ffmpeg, int input_fd,
                                              const std::atomic<bool>& cancel);

}  // namespace nolt
