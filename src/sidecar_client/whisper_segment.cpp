/*
 * Turns a sidecar segment event, timed in seconds, into a segment in whole centiseconds and then
 * into its JSON object.
 */
#include "sidecar_client/whisper_segment.hpp"

#include <cmath>
#include <limits>

namespace orlavinth::sidecar_client {

std::int64_t centiseconds(double seconds) {
    using Limits = std::numeric_limits<std::int64_t>;
    if (std::isnan(seconds)) return 0;
    double value = seconds * 100.0;
    // 0.29 * 100 gives 28.999999999999996, which the cast would cut to 28; with the nudge it gives
    // 29.
    value += value >= 0.0 ? 1e-6 : -1e-6;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double two_to_63 = 9223372036854775808.0;
    // Both range checks come before the cast, since converting a double that does not fit is
    // undefined; they catch the infinities too.
    if (value >= two_to_63) return Limits::max();
    if (value <= -two_to_63) return Limits::min();
    return static_cast<std::int64_t>(value);
}

WhisperSegment whisper_segment(const SegmentEvent& event) {
    return {centiseconds(event.start), centiseconds(event.end), event.text, event.speaker};
}

platform::Json to_json(const WhisperSegment& segment) {
    platform::Json out = platform::Json::object();
    out["start"] = segment.start;
    out["stop"] = segment.stop;
    out["text"] = segment.text;
    if (segment.speaker) out["speaker"] = *segment.speaker;
    return out;
}

}  // namespace orlavinth::sidecar_client
