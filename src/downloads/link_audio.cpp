#include "downloads/link_audio.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "audio/ffmpeg.hpp"
#include "base/ascii_text.hpp"
#include "base/logging.hpp"
#include "downloads/log_targets.hpp"
#include "downloads/ytdlp_binary.hpp"
#include "downloads/ytdlp_output.hpp"
#include "downloads/ytdlp_run.hpp"

namespace orlavinth::downloads {
namespace {

namespace fs = std::filesystem;
using End = YtdlpOutcome::End;

constexpr std::array<std::string_view, 5> k_browsers{"chrome", "edge", "firefox", "brave", "opera"};

// One link download: the pieces every run shares.
class LinkDownload {
public:
    LinkDownload(const platform::AppHandle& app, std::string url, std::string out_path, fs::path exe)
        : m_app(app),
          m_url(std::move(url)),
          m_out_path(std::move(out_path)),
          m_exe(std::move(exe)),
          m_ffmpeg(audio::ffmpeg_path_text()) {}

    Result<DownloadAudioResult> run() {
        m_title = query_ytdlp_title(m_exe, m_url, {}).value_or(std::string(k_untitled_link_title));
        YtdlpOutcome first = run_once({});
        if (first.end != End::failed) return settle(std::move(first));
        if (is_bot_check(first.stderr_text)) return with_cookies();

        logging::warn(k_ytdlp_target,
                      fmt::format("yt-dlp failed ({}); refreshing binary and retrying", first_line(first.stderr_text)));
        std::error_code ec;
        fs::remove(m_exe, ec);
        fs::path fresh = ORL_TRY(ensure_ytdlp());
        m_exe = std::move(fresh);
        YtdlpOutcome second = run_once({});
        if (second.end != End::failed) return settle(std::move(second));
        if (is_bot_check(second.stderr_text)) return with_cookies();
        return Error(fmt::format("Failed to download audio: {}", ytdlp_error_details(second.stderr_text)));
    }

private:
    YtdlpOutcome run_once(const std::vector<std::string>& extra) {
        return run_ytdlp_download(m_app, m_exe, m_url, m_out_path, m_ffmpeg, extra);
    }

    // A finished or cancelled run is the result; a run that did not start is the failure.
    Result<DownloadAudioResult> settle(YtdlpOutcome outcome) {
        if (outcome.end == End::not_runnable) {
            return outcome.error ? std::move(*outcome.error) : Error("yt-dlp could not be run");
        }
        return DownloadAudioResult{m_out_path, m_title};
    }

    Result<DownloadAudioResult> with_cookies() {
        std::string last_details;
        for (const std::string_view browser : k_browsers) {
            logging::info(k_ytdlp_target, fmt::format("YouTube bot check \u2014 retrying with {} cookies", browser));
            const std::vector<std::string> extra{"--cookies-from-browser", std::string(browser)};
            YtdlpOutcome outcome = run_once(extra);
            if (outcome.end == End::failed) {
                last_details = ytdlp_error_details(outcome.stderr_text);
                continue;
            }
            if (outcome.end == End::not_runnable) return settle(std::move(outcome));
            if (m_title == k_untitled_link_title) {
                if (std::optional<std::string> title = query_ytdlp_title(m_exe, m_url, extra)) m_title = *title;
            }
            return settle(std::move(outcome));
        }
        return Error(fmt::format(
            "YouTube is asking for sign-in verification (bot check). Orlavinth tried to use your browser's YouTube "
            "sign-in, but the browser is blocking access to its cookies while it runs. Fully close Chrome/Edge "
            "(including tray icons), then fetch again \u2014 or wait a while; these checks are usually temporary. "
            "Details: {}",
            last_details));
    }

    platform::AppHandle m_app;
    std::string m_url;
    std::string m_out_path;
    fs::path m_exe;
    std::string m_ffmpeg;
    std::string m_title;
};

}  // namespace

Result<void> check_media_link(const std::string& url) {
    std::string_view rest;
    if (istarts_with(url, "https://")) {
        rest = std::string_view(url).substr(8);
    } else if (istarts_with(url, "http://")) {
        rest = std::string_view(url).substr(7);
    } else {
        return Error("Only http:// and https:// links can be downloaded");
    }
    if (rest.empty() || rest.front() == '/') return Error("The link has no host");
    for (const char c : url) {
        // Control characters are never part of a link that a site hands out.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return Error("The link contains control characters");
    }
    return {};
}

Result<DownloadAudioResult> download_audio(const platform::AppHandle& app, const std::string& url,
                                           const std::string& out_path) {
    logging::debug(k_ytdlp_target, fmt::format("download audio {}", url));
    if (Result<void> checked = check_media_link(url); !checked) return std::move(checked).error();
    fs::path exe = ORL_TRY(ensure_ytdlp());
    return LinkDownload(app, url, out_path, std::move(exe)).run();
}

}  // namespace orlavinth::downloads
