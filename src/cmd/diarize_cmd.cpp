#include "cmd/diarize_cmd.hpp"

namespace orlavinth::cmd::diarize_cmd {

std::vector<CommandEntry> commands() {
    return {
        command("diarize_audio", Kind::async)
            .args(required<std::string>("audioPath"), optional<DiarizeOptions>("options"))
            .run(not_available),
        command("validate_diarize_models", Kind::async)
            .args(required<std::string>("segmentationModel"), required<std::string>("embeddingModel"))
            .run(not_available),
    };
}

}  // namespace orlavinth::cmd::diarize_cmd
