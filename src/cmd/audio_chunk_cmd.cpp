#include "cmd/audio_chunk_cmd.hpp"

#include <string>

namespace orlavinth::cmd::audio_chunk_cmd {

std::vector<CommandEntry> commands() {
    return {
        command("extract_audio_chunk", Kind::async)
            .args(required<std::string>("audioPath"), required<float>("startSec"), required<float>("endSec"))
            .run(not_available),
    };
}

}  // namespace orlavinth::cmd::audio_chunk_cmd
