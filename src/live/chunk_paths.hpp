// The two recognition paths of a chunk file: the sidecar speech server, or the in-process offline recogniser.
// Each runs as a task of its own, relays its results as events, deletes the chunk file and frees the gate.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "engines/live_recognizers.hpp"
#include "live/environment.hpp"
#include "live/options.hpp"
#include "live/session_parts.hpp"
#include "platform/app_handle.hpp"
#include "sidecar_client/nolt_transcription_request.hpp"

namespace orlavinth::live {

struct ChunkJob {
    platform::AppHandle app;
    std::shared_ptr<const Environment> env;
    std::filesystem::path file;
    std::shared_ptr<ChunkGate> gate;  // entered by the loop; left by the job as its last step
    double taken_at = 0.0;            // session-clock seconds when the chunk was taken
    // The session's: a recogniser that cannot decode fails every chunk alike, and the user is told once.
    std::shared_ptr<OnceError> decode_failed;
};

// The sidecar options of a live chunk or agreement window: the session's language, prompt, diarization and
// voice-activity models, its translate flag, temperature 0.
sidecar_client::TranscribeOptions live_chunk_options(const LiveRequest& request, const std::filesystem::path& file);

// Sends the chunk and relays each segment, shifted by the chunk's time, as `live_segment`. Without a sidecar the
// chunk is dropped silently. Blocks: run it as a task.
void transcribe_chunk_via_nolt(const ChunkJob& job, const sidecar_client::TranscribeOptions& options,
                               const std::optional<SidecarAddress>& sidecar);

// Decodes the chunk on a blocking worker and sends its trimmed text as one `live_segment` covering the pass
// window from the chunk's time. A chunk that cannot be decoded is logged and told once per session as
// `live_error`; the session goes on. Blocks: run it as a task.
void transcribe_chunk_in_process(const ChunkJob& job, const std::shared_ptr<engines::LiveOfflineRecognizer>& recognizer,
                                 float pass_window_sec);

}  // namespace orlavinth::live
