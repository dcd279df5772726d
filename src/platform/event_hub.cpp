/*
 * Fans one event out to windows and to core listeners. Windows get it as a JS string literal from
 * a task posted to the main loop, core listeners as plain JSON text on the emitting thread before
 * the call returns. One mutex guards both registries and is released before callbacks run, so that
 * they may call the hub again.
 */
#include "platform/event_hub.hpp"

#include "platform/js_literal.hpp"

namespace orlavinth::platform {

std::string serialize_payload(const Json& payload) {
    // -1 keeps the text on one line; the default error handler would throw on invalid UTF-8.
    return payload.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void EventHub::attach_window(std::string label, WindowDeliver deliver) {
    const std::lock_guard lock(m_mutex);
    m_windows.insert_or_assign(std::move(label), std::move(deliver));
}

void EventHub::detach_window(const std::string& label) {
    const std::lock_guard lock(m_mutex);
    m_windows.erase(label);
}

bool EventHub::has_window(std::string_view label) const {
    const std::lock_guard lock(m_mutex);
    return m_windows.find(label) != m_windows.end();
}

Result<void> EventHub::emit(std::string_view name, const Json& payload, EventTarget target) {
    std::vector<std::string> labels;
    if (target == EventTarget::main_only) {
        labels.emplace_back("main");
    } else {
        const std::lock_guard lock(m_mutex);
        // The target labels are fixed here: a window attached later under a new label does not get
        // this event, even if the posted task has yet to run.
        for (const auto& [label, deliver] : m_windows) labels.push_back(label);
    }
    return send(name, payload, std::move(labels), target == EventTarget::all_windows);
}

Result<void> EventHub::emit_to(std::string_view label, std::string_view name, const Json& payload) {
    return send(name, payload, {std::string(label)}, false);
}

Result<void> EventHub::send(std::string_view name, const Json& payload, std::vector<std::string> labels,
                            bool to_core_listeners) {
    if (!is_valid_event_name(name)) return Error("invalid event name `" + std::string(name) + "`");
    const std::string payload_json = serialize_payload(payload);
    // Name `a/b` with payload {"n":1} becomes {"event":"a/b","payload":{"n":1}}; the payload is
    // already JSON text and is spliced in unquoted.
    const std::string message = "{\"event\":" + Json(std::string(name)).dump() + ",\"payload\":" + payload_json + "}";
    auto literal = std::make_shared<const std::string>(to_js_string_literal(message));

    m_main.post([this, labels = std::move(labels), literal] {
        std::vector<WindowDeliver> targets;
        {
            const std::lock_guard lock(m_mutex);
            // Labels are resolved at delivery: a window detached since the emit is skipped, and an
            // unknown label is no error.
            for (const auto& label : labels)
                if (auto it = m_windows.find(label); it != m_windows.end()) targets.push_back(it->second);
        }
        for (const auto& deliver : targets) deliver(*literal);
    });

    if (to_core_listeners) {
        std::vector<EventHandler> handlers;
        {
            const std::lock_guard lock(m_mutex);
            // Walks in order of registration. A handler removed after it was copied here can still
            // run once more.
            for (const auto& [id, entry] : m_listeners)
                if (entry.first == name) handlers.push_back(entry.second);
        }
        for (const auto& handler : handlers) handler(payload_json);
    }
    return {};
}

ListenerId EventHub::listen(std::string name, EventHandler handler) {
    const std::lock_guard lock(m_mutex);
    // Ids count up from 1 and are not reused, so a stale id cannot remove a later listener.
    const ListenerId id = m_next_id++;
    m_listeners.emplace(id, std::make_pair(std::move(name), std::move(handler)));
    return id;
}

void EventHub::unlisten(ListenerId id) {
    const std::lock_guard lock(m_mutex);
    m_listeners.erase(id);
}

}  // namespace orlavinth::platform
