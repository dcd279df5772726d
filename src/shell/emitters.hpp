// The emitters of the events whose payload is a fixed record, and the generic one. Each sends to every window
// and returns the event channel's error (a bad name, a payload that cannot be written) without logging it.
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::cmd {

// Progress of a model download; members in this order.
struct ModelProgress {
    std::string id;
    std::uint64_t received = 0;  // bytes so far
    std::uint64_t total = 0;     // expected bytes, 0 when unknown
    double progress = 0.0;       // fraction 0 to 1; null in the payload when not finite
};

// One recognised stretch of a live session; times in seconds on the session clock.
struct LiveSegment {
    std::string text;
    double start = 0.0;
    double end = 0.0;
    std::optional<std::int32_t> speaker;  // always in the payload, null when none
};

// A number, or null when it is not finite: JSON has no NaN or infinity.
platform::Json finite_or_null(double value);

// The payloads, also for events of the same shape that other modules send (llm:progress is a ModelProgress).
platform::Json to_json(ModelProgress progress);
platform::Json to_json(LiveSegment segment);

Result<void> emit_model_progress(const platform::AppHandle& app, ModelProgress progress);
Result<void> emit_model_done(const platform::AppHandle& app, std::string id);
Result<void> emit_model_error(const platform::AppHandle& app, std::string id, std::string message);
// Sent only while the window `main` exists; without it nothing is sent and the call succeeds.
Result<void> emit_download_progress(const platform::AppHandle& app, std::uint64_t received, std::uint64_t total);
Result<void> emit_summary_token(const platform::AppHandle& app, std::string job_id, std::string text);
Result<void> emit_summary_done(const platform::AppHandle& app, std::string job_id, std::string text);
Result<void> emit_live_segment(const platform::AppHandle& app, LiveSegment segment);
Result<void> emit_json_event(const platform::AppHandle& app, std::string_view name, const platform::Json& payload);

}  // namespace orlavinth::cmd
