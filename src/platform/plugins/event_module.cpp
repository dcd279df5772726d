/*
 * Passes events from pages to the application's bus and records which pages want to decide their
 * own window's closes. listen and unlisten first compare the event name: for the close-request
 * event they add to or drop from the CloseListeners among the managed states, under the calling
 * window's label; for other names they hand back the handler given, or null. The id answered by
 * listen is the `eventId` that unlisten expects later. Events sent without a payload carry null.
 */
#include "platform/plugins/event_module.hpp"

#include <optional>

#include "platform/native_window.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {

// One counter serves all windows, and forget does not reset it, so a late unlisten from an old
// document cannot hit a newer listener. If windows "a" and "b" listen in turn, they get 1 and 2.
std::uint64_t CloseListeners::add(std::string_view window) {
    const std::uint64_t id = m_next++;
    m_ids[std::string(window)].insert(id);
    return id;
}

void CloseListeners::remove(std::string_view window, std::uint64_t id) {
    const auto it = m_ids.find(window);
    // An unknown window or id is ignored. The set stays in the map even when this empties it,
    // which is why any() tests for emptiness as well as presence.
    if (it != m_ids.end()) it->second.erase(id);
}

bool CloseListeners::any(std::string_view window) const {
    const auto it = m_ids.find(window);
    return it != m_ids.end() && !it->second.empty();
}

void CloseListeners::forget(std::string_view window) {
    const auto it = m_ids.find(window);
    if (it != m_ids.end()) m_ids.erase(it);
}

namespace {

// Null when the application manages no CloseListeners; callers must check. The raw pointer does
// not keep the object alive, the managed states do.
CloseListeners* close_listeners_of(const Call& call) {
    return call.app.states().get<CloseListeners>().get();
}

}  // namespace

Plugin event_module() {
    const auto event = required<std::string>("event");
    const auto payload = optional<Json>("payload");
    const auto handler = optional<Json>("handler");
    return plugin(
        "event",
        {
            command("listen", Kind::sync)
                .args(event, handler)
                .run([](const Call& call, const std::string& name, const std::optional<Json>& given) -> Result<Json> {
                    if (name == k_close_requested_event) {
                        CloseListeners* listeners = close_listeners_of(call);
                        if (listeners == nullptr) return Error("window close requests are not available here");
                        return Json(listeners->add(call.window));
                    }
                    return given.value_or(Json());
                })
                .allowed_by_default(),
            command("unlisten", Kind::sync)
                .args(event, handler, optional<Json>("eventId"))
                .run([](const Call& call, const std::string& name, const std::optional<Json>& given,
                        const std::optional<Json>& id) -> Result<Json> {
                    if (name != k_close_requested_event) return given.value_or(Json());
                    CloseListeners* listeners = close_listeners_of(call);
                    // A missing, negative or fractional `eventId` drops nothing, and the answer is
                    // null all the same.
                    if (listeners != nullptr && id && id->is_number_unsigned())
                        listeners->remove(call.window, id->get<std::uint64_t>());
                    return Json();
                })
                .allowed_by_default(),
            command("emit", Kind::sync)
                .args(event, payload)
                .run([](const Call& call, const std::string& name, const std::optional<Json>& given) {
                    return call.app.events().emit(name, given.value_or(Json()));
                })
                .allowed_by_default(),
            command("emit_to", Kind::sync)
                .args(event, required<std::string>("target"), payload)
                .run([](const Call& call, const std::string& name, const std::string& target,
                        const std::optional<Json>& given) {
                    return call.app.events().emit_to(target, name, given.value_or(Json()));
                })
                .allowed_by_default(),
        },
        PluginArgs::nulls_absent);
}

}  // namespace orlavinth::platform::plugins
