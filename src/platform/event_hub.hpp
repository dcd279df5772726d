// The one event emitter: serialises a payload once and hands it to each targeted window and to the
// core's own listeners.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app_handle.hpp"
#include "platform/events.hpp"

namespace orlavinth::platform {

class EventHub final : public EventBus {
public:
    // Receives a ready JS string literal of {"event", "payload"}; called on the main thread.
    using WindowDeliver = std::function<void(const std::string& message_literal)>;

    explicit EventHub(MainLoop& main_loop) : m_main(main_loop) {}

    // Main thread: windows attach when their view exists and detach before it goes away.
    void attach_window(std::string label, WindowDeliver deliver);
    void detach_window(const std::string& label);

    Result<void> emit(std::string_view name, const Json& payload,
                      EventTarget target = EventTarget::all_windows) override;
    Result<void> emit_to(std::string_view label, std::string_view name, const Json& payload) override;

    ListenerId listen(std::string name, EventHandler handler) override;
    void unlisten(ListenerId id) override;
    bool has_window(std::string_view label) const override;

private:
    Result<void> send(std::string_view name, const Json& payload, std::vector<std::string> labels,
                      bool to_core_listeners);

    MainLoop& m_main;
    mutable std::mutex m_mutex;
    std::map<std::string, WindowDeliver, std::less<>> m_windows;
    std::map<ListenerId, std::pair<std::string, EventHandler>> m_listeners;
    ListenerId m_next_id = 1;
};

// The payload as JSON text: non-finite numbers become null, invalid UTF-8 is replaced.
std::string serialize_payload(const Json& payload);

}  // namespace orlavinth::platform
