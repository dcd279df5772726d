#include "platform/plugins/event_module.hpp"

#include <optional>

#include "platform/native_window.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {

std::uint64_t CloseListeners::add(std::string_view window) {
    const std::uint64_t id = m_next++;
    m_ids[std::string(window)].insert(id);
    return id;
}

void CloseListeners::remove(std::string_view window, std::uint64_t id) {
    const auto it = m_ids.find(window);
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

Plugin event_module(EventHub& hub, CloseListeners& close_listeners) {
    const auto event = required<std::string>("event");
    const auto payload = optional<Json>("payload");
    const auto handler = optional<Json>("handler");
    return plugin(
        "event",
        {
            command("listen", Kind::sync)
                .args(event, handler)
                .run([&close_listeners](const Call& call, const std::string& name,
                                        const std::optional<Json>& given) -> Result<Json> {
                    if (name == k_close_requested_event) return Json(close_listeners.add(call.window));
                    return given.value_or(Json());
                })
                .allowed_by_default(),
            command("unlisten", Kind::sync)
                .args(event, handler, optional<Json>("eventId"))
                .run([&close_listeners](const Call& call, const std::string& name, const std::optional<Json>& given,
                                        const std::optional<Json>& id) -> Result<Json> {
                    if (name != k_close_requested_event) return given.value_or(Json());
                    if (id && id->is_number_unsigned()) close_listeners.remove(call.window, id->get<std::uint64_t>());
                    return Json();
                })
                .allowed_by_default(),
            command("emit", Kind::sync)
                .args(event, payload)
                .run([&hub](const Call&, const std::string& name, const std::optional<Json>& given) {
                    return hub.emit(name, given.value_or(Json()));
                })
                .allowed_by_default(),
            command("emit_to", Kind::sync)
                .args(event, required<std::string>("target"), payload)
                .run([&hub](const Call&, const std::string& name, const std::string& target,
                            const std::optional<Json>& given) {
                    return hub.emit_to(target, name, given.value_or(Json()));
                })
                .allowed_by_default(),
        },
        PluginArgs::nulls_absent);
}

}  // namespace orlavinth::platform::plugins
