// Where the sidecar and its companions are: beside the application first.
#pragma once

#include <filesystem>
#include <optional>

#include "base/error.hpp"

namespace orlavinth::sidecar_client {

// `nolt` in the resource folder (the folder of the running executable), else on PATH; the error
// "nolt binary not found" otherwise.
Result<std::filesystem::path> find_nolt_binary();
// `ffmpeg` in the resource folder, else whatever find_ffmpeg gives.
std::optional<std::filesystem::path> find_nolt_ffmpeg();
// `nolt-diarize` in the resource folder, when it exists.
std::optional<std::filesystem::path> find_nolt_diarize_binary();

}  // namespace orlavinth::sidecar_client
