/*
 * Builds the JSON payloads of download events and sends them through the platform's event channel.
 * The model events are objects that carry the model's id, so a listener can tell parallel
 * downloads apart; the generic progress event is a bare array without an id.
 */
#include "downloads/download_events.hpp"

#include <utility>

#include "platform/event_send.hpp"
#include "platform/events.hpp"

namespace orlavinth::downloads {

using platform::emit_json_event;
using platform::Json;

// Members are inserted in record order, so an order-keeping JSON type writes them in that order.
Json to_json(ModelProgress progress) {
    Json out = Json::object();
    out["id"] = std::move(progress.id);
    out["received"] = progress.received;
    out["total"] = progress.total;
    // JSON has no NaN or infinity, which a division by an unknown total of 0 could give.
    out["progress"] = platform::finite_or_null(progress.progress);
    return out;
}

Result<void> emit_model_progress(const platform::AppHandle& app, ModelProgress progress) {
    return emit_json_event(app, "model:progress", to_json(std::move(progress)));
}

Result<void> emit_model_done(const platform::AppHandle& app, std::string id) {
    Json payload = Json::object();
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
    if (!app.events().has_window("main")) return {};
    // The order is the meaning here: 1024 of 4096 bytes goes out as [1024,4096].
    return emit_json_event(app, "download_progress", Json::array({received, total}));
}

}  // namespace orlavinth::downloads
