// The event channel: named events with JSON payloads from the core to the windows, and the core's own
// listeners of events that windows emit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform {

enum class EventTarget { all_windows, main_only };

using ListenerId = std::uint64_t;
// Receives the payload as JSON text. Runs on the thread that delivers the emission; must not block long.
using EventHandler = std::function<void(const std::string& payload_json)>;

// Letters, digits, "-", "/", ":" and "_" only.
bool is_valid_event_name(std::string_view name);

class EventBus {
public:
    virtual ~EventBus() = default;

    // Any thread. Serialises the payload once; delivery to windows happens later on the main thread.
    virtual Result<void> emit(std::string_view name, const Json& payload,
                              EventTarget target = EventTarget::all_windows) = 0;

    // As emit, to the one window with this label ("emit_to" of the front end). Any thread.
    virtual Result<void> emit_to(std::string_view label, std::string_view name, const Json& payload) = 0;

    // Any thread.
    virtual ListenerId listen(std::string name, EventHandler handler) = 0;
    virtual void unlisten(ListenerId id) = 0;

    // Whether a window with this label exists now. Any thread.
    virtual bool has_window(std::string_view label) const = 0;
};

}  // namespace orlavinth::platform
