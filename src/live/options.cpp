#include "live/options.hpp"

#include <algorithm>

namespace orlavinth::live {
namespace {

// Named and not the sidecar's own engine: "whisper", exactly, means the sidecar.
bool names_in_process_engine(const std::optional<std::string>& engine) {
    return engine && !engine->empty() && *engine != "whisper";
}

}  // namespace

LiveOptions normalize_options(const LiveRequest& request) {
    LiveOptions out;
    out.skip_silence = request.skip_silence.value_or(true);
    if (request.pass_window_sec) out.pass_window_sec = std::clamp(*request.pass_window_sec, 1.0F, 8.0F);
    if (request.update_interval_ms) {
        out.update_interval_ms = std::clamp<std::uint64_t>(*request.update_interval_ms, 500, 4000);
    }
    if (request.max_buffer_sec) out.max_buffer_sec = std::clamp(*request.max_buffer_sec, 4.0F, 30.0F);
    out.live_transcribe = request.live_transcribe.value_or(true);

    out.streaming = out.live_transcribe && names_in_process_engine(request.streaming_engine);
    out.in_process_chunks = out.live_transcribe && !out.streaming && names_in_process_engine(request.live_engine);

    // Agreement works on sidecar answers; it keeps ticks short wherever it was asked for but in-process chunks.
    if (out.live_transcribe && request.agreement.value_or(false)) {
        out.agreement = !out.in_process_chunks;
        if (!out.in_process_chunks) out.update_interval_ms = std::min<std::uint64_t>(out.update_interval_ms, 1500);
    }
    return out;
}

}  // namespace orlavinth::live
