#include "cmd/voice_cmd.hpp"

#include <string>

namespace orlavinth::cmd::voice_cmd {

std::vector<CommandEntry> commands() {
    return {
        command("speaker_embeddings", Kind::async)
            .args(required<std::string>("wavPath"), required<std::vector<SpeakerSpan>>("spans"),
                  required<std::string>("embeddingModel"), optional<std::string>("device"))
            .run(not_available),
    };
}

}  // namespace orlavinth::cmd::voice_cmd
