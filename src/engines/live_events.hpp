// The `live_segment` event of a live session, whose payload is a fixed record. Sends to every window and returns
// the event channel's error without logging it. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::engines {

// One recognised stretch of a live session; times in seconds on the session clock.
struct LiveSegment {
    std::string text;
    double start = 0.0;
    double end = 0.0;
    std::optional<std::int32_t> speaker;  // always in the payload, null when none
};

platform::Json to_json(LiveSegment segment);

Result<void> emit_live_segment(const platform::AppHandle& app, LiveSegment segment);

}  // namespace orlavinth::engines
