#include "audio/ffmpeg.hpp"
#include "shell/paths.hpp"

namespace orlavinth::paths {

// Apart from paths.cpp so that the folder helpers do not pull in the ffmpeg runner.
std::string ffmpeg_path_text() {
    Result<std::filesystem::path> ffmpeg = ffmpeg::find_ffmpeg();
    return ffmpeg ? ffmpeg->string() : std::string();
}

}  // namespace orlavinth::paths
