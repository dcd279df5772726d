// The event module ("plugin:event|..."): windows talk to each other and to the core's listeners.
//   emit {event, payload?} and emit_to {target, event, payload?}: send an event.
//   listen {event, handler?} and unlisten {event, handler?}: the listeners live in the page; these answer the
//     handler given. Listening to "window:close-requested" instead makes the calling page decide its own window's
//     closes: listen answers a listener id, unlisten {event, eventId} drops it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

// The pages listening for their own window's close requests, by window label. Main thread only.
class CloseListeners {
public:
    std::uint64_t add(std::string_view window);
    void remove(std::string_view window, std::uint64_t id);
    // Whether the window's page decides its closes.
    bool any(std::string_view window) const;
    // The window is gone, or shows a new document that has none of the old one's listeners.
    void forget(std::string_view window);

private:
    std::map<std::string, std::set<std::uint64_t>, std::less<>> m_ids;
    std::uint64_t m_next = 1;
};

// Sends through the application's event bus; the close-request listeners are the CloseListeners among the managed
// states (the application keeps one; without it, a page cannot take over its window's closes).
Plugin event_module();

}  // namespace orlavinth::platform::plugins
