/*
 * Offers file transcription as one asynchronous command that hands the caller's options and the
 * shared NoltState to the sidecar client, whose coded result goes back unchanged.
 */
#include "cmd/transcribe.hpp"

#include "cmd/managed_states.hpp"
#include "sidecar_client/file_transcription.hpp"

namespace orlavinth::cmd::transcribe {

namespace {

CodedResult transcribe(const Call& call, const TranscribeOptions& options, const std::shared_ptr<NoltState>& state) {
    return sidecar_client::transcribe_file(call.app, *state, options);
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("transcribe", Kind::async)
            .args(required<TranscribeOptions>("options"), managed<NoltState>("noltState"))
            .run(transcribe),
    };
}

}  // namespace orlavinth::cmd::transcribe
