// One run of yt-dlp: the title query, and the audio download with its progress relayed as `link:progress`
// and stopped by any window's `ytdlp-cancel`. Each call waits for its child on the calling thread; the child is
// killed and reaped on every way out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::downloads {

struct YtdlpOutcome {
    enum class End {
        finished,      // exit status 0
        cancelled,     // stopped by `ytdlp-cancel`
        failed,        // another exit; `stderr_text` holds what yt-dlp wrote there
        not_runnable,  // could not be started or waited for; `error` says why
    };
    End end = End::not_runnable;
    std::string stderr_text;
    std::optional<Error> error;
};

// The title yt-dlp prints for the link; none when it fails or prints nothing.
std::optional<std::string> query_ytdlp_title(const std::filesystem::path& exe, const std::string& url,
                                             const std::vector<std::string>& extra);

YtdlpOutcome run_ytdlp_download(const platform::AppHandle& app, const std::filesystem::path& exe,
                                const std::string& url, const std::string& out_path, const std::string& ffmpeg,
                                const std::vector<std::string>& extra);

}  // namespace orlavinth::downloads
