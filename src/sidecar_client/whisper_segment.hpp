// One transcribed segment as the front end receives it: times in whole centiseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ipc.hpp"
#include "sidecar_client/nolt_events.hpp"

namespace orlavinth::sidecar_client {

struct WhisperSegment {
    std::int64_t start = 0;  // centiseconds
    std::int64_t stop = 0;
    std::string text;
    std::optional<std::int32_t> speaker;
};

// Seconds to whole centiseconds, truncated toward zero after a nudge of 1e-6 away from zero: the sidecar writes
// whisper's centiseconds c as c / 100, and c / 100 * 100 falls just short of c for a few percent of values.
// NaN gives 0; values beyond the range give its nearest end.
std::int64_t centiseconds(double seconds);

WhisperSegment whisper_segment(const SegmentEvent& event);

// {"start", "stop", "text"} and "speaker" only when known.
platform::Json to_json(const WhisperSegment& segment);

}  // namespace orlavinth::sidecar_client
