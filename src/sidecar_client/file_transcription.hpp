// Transcribing a file with the Whisper model loaded into the sidecar, relaying progress and segments to the
// main window while they arrive. Blocking; runs on the task that serves `transcribe`.
#pragma once

#include "base/command_error.hpp"
#include "platform/app_handle.hpp"
#include "sidecar_client/nolt_state.hpp"
#include "sidecar_client/nolt_transcription_request.hpp"
#include "sidecar_client/sidecar_state.hpp"

namespace orlavinth::sidecar_client {

// {"processing_time_sec", "segments"}, or a CommandError: "invalid_request" for a missing path or one that is no
// regular file, "no_model" when no sidecar runs, the sidecar's own code, or "internal_error" (among them
// "Transcription ended unexpectedly" for a stream that stops without its result). An abort replies the
// segments received before it. A sidecar that has ended is started again with its model first
// (sidecar_for_request); when that fails, "no_model" with the reason.
CodedResult transcribe_file(const platform::AppHandle& app, sidecar_client::NoltState& state,
                            const TranscribeOptions& options, const SidecarDeps& deps = {});

}  // namespace orlavinth::sidecar_client
