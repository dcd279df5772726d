/*
 * Turns fixed records into JSON payloads and sends them to the windows as events. The typed
 * emitters build their payload in place or through to_json, then pass it to emit_json_event, the
 * one place that checks the name and calls the event channel. Strings and records arrive by value
 * so that their text can be moved into the payload.
 */
#include "shell/emitters.hpp"

#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "platform/events.hpp"

namespace orlavinth::cmd {

using platform::Json;

// A default-constructed Json is null.
Json finite_or_null(double value) {
    return std::isfinite(value) ? Json(value) : Json();
}

// Members are inserted in record order, so an order-keeping JSON type writes them in that order.
Json to_json(ModelProgress progress) {
    Json out = Json::object();
    out["id"] = std::move(progress.id);
    out["received"] = progress.received;
    out["total"] = progress.total;
    // A fraction worked out against a zero total, such as 5.0 / 0.0, is infinite and goes out as
    // null.
    out["progress"] = finite_or_null(progress.progress);
    return out;
}

Json to_json(LiveSegment segment) {
    Json out = Json::object();
    out["text"] = std::move(segment.text);
    out["start"] = finite_or_null(segment.start);
    out["end"] = finite_or_null(segment.end);
    // The test is for presence, not value: speaker 0 is sent as the number 0, distinct from null.
    out["speaker"] = segment.speaker ? Json(*segment.speaker) : Json();
    return out;
}

Result<void> emit_json_event(const platform::AppHandle& app, std::string_view name, const Json& payload) {
    // Checking first gives the caller an error that quotes the refused name and the permitted
    // characters; nothing is sent in that case.
    if (!platform::is_valid_event_name(name)) {
        return Error(
            fmt::format("invalid event name `{}`: only alphanumeric characters, '-', '/', ':' and '_' "
                        "are allowed",
                        name));
    }
    // The explicit target keeps these events to the windows, whereas emit_deep_link names no
    // target and also reaches the core's listeners.
    return app.events().emit(name, payload, platform::EventTarget::all_windows);
}

Result<void> emit_model_progress(const platform::AppHandle& app, ModelProgress progress) {
    return emit_json_event(app, "model:progress", to_json(std::move(progress)));
}

Result<void> emit_model_done(const platform::AppHandle& app, std::string id) {
    Json payload = Json::object();
    // The members carry names, so listeners depend on these exact keys.
    payload["id"] = std::move(id);
    return emit_json_event(app, "model:done", payload);
}

Result<void> emit_model_error(const platform::AppHandle& app, std::string id, std::string message) {
    Json payload = Json::object();
    payload["id"] = std::move(id);
    payload["message"] = std::move(message);
    return emit_json_event(app, "model:error", payload);
}

Result<void> emit_download_progress(const platform::AppHandle& app, std::uint64_t received, std::uint64_t total) {
    // The window is looked up on every call, so reports begin to flow as soon as it exists.
    if (!app.events().has_window("main")) return {};
    // The payload is an array, not an object: 512 of 2048 bytes is sent as [512,2048], and the
    // order alone tells the numbers apart.
    return emit_json_event(app, "download_progress", Json::array({received, total}));
}

Result<void> emit_summary_token(const platform::AppHandle& app, std::string job_id, std::string text) {
    Json payload = Json::object();
    // The key is "jobId", unlike the parameter's spelling; it lets a listener match a piece of
    // text to its job.
    payload["jobId"] = std::move(job_id);
    payload["text"] = std::move(text);
    return emit_json_event(app, "summary:token", payload);
}

// The payload has the same shape as that of emit_summary_token, so only the event name tells the
// two apart.
Result<void> emit_summary_done(const platform::AppHandle& app, std::string job_id, std::string text) {
    Json payload = Json::object();
    payload["jobId"] = std::move(job_id);
    payload["text"] = std::move(text);
    return emit_json_event(app, "summary:done", payload);
}

Result<void> emit_live_segment(const platform::AppHandle& app, LiveSegment segment) {
    return emit_json_event(app, "live_segment", to_json(std::move(segment)));
}

}  // namespace orlavinth::cmd
