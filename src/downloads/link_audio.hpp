// The audio of a media link, fetched with yt-dlp: the title, the download with its recovery paths (one refresh
// of yt-dlp after an ordinary failure, browser cookies after a sign-in check). Blocks the calling thread.
#pragma once

#include <string>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::downloads {

struct DownloadAudioResult {
    std::string path;
    std::string title;
};

inline constexpr std::string_view k_untitled_link_title = "Untitled";

// Refuses anything but an http:// or https:// link before running anything.
Result<void> check_media_link(const std::string& url);

Result<DownloadAudioResult> download_audio(const platform::AppHandle& app, const std::string& url,
                                           const std::string& out_path);

}  // namespace orlavinth::downloads
