#include "engines/live_events.hpp"

#include <utility>

#include "platform/event_send.hpp"

namespace orlavinth::engines {

using platform::finite_or_null;
using platform::Json;

// Members are inserted in record order, so an order-keeping JSON type writes them in that order.
Json to_json(LiveSegment segment) {
    Json out = Json::object();
    out["text"] = std::move(segment.text);
    out["start"] = finite_or_null(segment.start);
    out["end"] = finite_or_null(segment.end);
    out["speaker"] = segment.speaker ? Json(*segment.speaker) : Json();
    return out;
}

Result<void> emit_live_segment(const platform::AppHandle& app, LiveSegment segment) {
    return platform::emit_json_event(app, "live_segment", to_json(std::move(segment)));
}

}  // namespace orlavinth::engines
