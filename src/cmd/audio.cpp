#include "cmd/audio.hpp"

namespace orlavinth::cmd::audio {

std::vector<CommandEntry> commands() {
    return {
        command("get_audio_devices", Kind::sync).run(not_available),
        command("start_record", Kind::async)
            .args(required<std::vector<AudioDevice>>("devices"), required<bool>("storeInDocuments"),
                  optional<std::string>("customPath"))
            .run(not_available),
    };
}

}  // namespace orlavinth::cmd::audio
