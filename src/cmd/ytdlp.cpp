/*
 * Passes audio downloads from media links, and the lookup of the newest yt-dlp version, to the
 * downloads module. Both are asynchronous commands without state of their own.
 */
#include "cmd/ytdlp.hpp"

#include <string>

#include "downloads/link_audio.hpp"
#include "downloads/ytdlp_binary.hpp"

namespace orlavinth::cmd::ytdlp {
namespace {

Result<Json> download_audio(const Call& call, const std::string& url, const std::string& out_path) {
    // A failed download returns from here, so a reply has both path and title or is not sent at
    // all.
    downloads::DownloadAudioResult result = ORL_TRY(downloads::download_audio(call.app, url, out_path));
    Json reply = Json::object();
    reply["path"] = std::move(result.path);
    reply["title"] = std::move(result.title);
    return reply;
}

Result<std::string> get_latest_ytdlp_version(const Call&) {
    return downloads::latest_ytdlp_version();
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("download_audio", Kind::async)
            .args(required<std::string>("url"), required<std::string>("outPath"))
            .run(download_audio),
        command("get_latest_ytdlp_version", Kind::async).run(get_latest_ytdlp_version),
    };
}

}  // namespace orlavinth::cmd::ytdlp
