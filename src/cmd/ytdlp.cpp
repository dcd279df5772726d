#include "cmd/ytdlp.hpp"

#include <string>

namespace orlavinth::cmd::ytdlp {

std::vector<CommandEntry> commands() {
    return {
        command("download_audio", Kind::async)
            .args(required<std::string>("url"), required<std::string>("outPath"))
            .run(not_available),
        command("get_latest_ytdlp_version", Kind::async).run(not_available),
    };
}

}  // namespace orlavinth::cmd::ytdlp
