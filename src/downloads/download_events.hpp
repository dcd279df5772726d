// The events of model and generic downloads, whose payloads are fixed records. Each sends to every window and
// returns the event channel's error without logging it. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::downloads {

// Progress of a model download; members in this order.
struct ModelProgress {
    std::string id;
    std::uint64_t received = 0;  // bytes so far
    std::uint64_t total = 0;     // expected bytes, 0 when unknown
    double progress = 0.0;       // fraction 0 to 1; null in the payload when not finite
};

// The payload, also for events of the same shape that other modules send (llm:progress is a ModelProgress).
platform::Json to_json(ModelProgress progress);

Result<void> emit_model_progress(const platform::AppHandle& app, ModelProgress progress);
Result<void> emit_model_done(const platform::AppHandle& app, std::string id);
Result<void> emit_model_error(const platform::AppHandle& app, std::string id, std::string message);
// Sent only while the window `main` exists; without it nothing is sent and the call succeeds.
Result<void> emit_download_progress(const platform::AppHandle& app, std::uint64_t received, std::uint64_t total);

}  // namespace orlavinth::downloads
