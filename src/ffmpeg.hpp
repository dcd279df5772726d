// Running ffmpeg: finding it, converting, merging, decoding and cutting audio.
#pragma once

#include <filesystem>

#include "error.hpp"

namespace orlavinth::ffmpeg {

// The first `ffmpeg` found on PATH, else in the current folder (a regular file), else in the folder of
// the running executable.
Result<std::filesystem::path> find_ffmpeg();

}  // namespace orlavinth::ffmpeg
