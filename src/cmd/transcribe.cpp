#include "cmd/transcribe.hpp"

#include "cmd/managed_states.hpp"

namespace orlavinth::cmd::transcribe {

std::vector<CommandEntry> commands() {
    return {
        command("transcribe", Kind::async)
            .args(required<TranscribeOptions>("options"), managed<NoltState>("noltState"))
            .run(not_available_coded),
    };
}

}  // namespace orlavinth::cmd::transcribe
