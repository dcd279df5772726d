#include "audio/ffmpeg.hpp"

namespace orlavinth::audio {

// For callers that hand the path on as text (the front end, yt-dlp arguments).
std::string ffmpeg_path_text() {
    Result<std::filesystem::path> ffmpeg = find_ffmpeg();
    return ffmpeg ? ffmpeg->string() : std::string();
}

}  // namespace orlavinth::audio
