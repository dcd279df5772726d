#include "cmd/qwen3_cmd.hpp"

namespace orlavinth::cmd::qwen3_cmd {

std::vector<CommandEntry> commands() {
    return {
        command("transcribe_with_qwen3", Kind::async)
            .args(required<std::string>("audioPath"), optional<Qwen3TranscribeOptions>("options"))
            .run(not_available),
        command("validate_qwen3_model", Kind::async).args(required<std::string>("modelVariant")).run(not_available),
    };
}

}  // namespace orlavinth::cmd::qwen3_cmd
