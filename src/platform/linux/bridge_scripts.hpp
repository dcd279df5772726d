// Scripts injected into every window's top frame.
#pragma once

#include <string>

namespace orlavinth::platform::gtk {

// The script world that alone can reach the core's message handler.
inline constexpr const char* k_bridge_world = "orlavinth-bridge";
inline constexpr const char* k_bridge_handler = "orlavinth";

// Relays JSON texts between the page (DOM events) and the handler; runs in the bridge world.
const char* bridge_relay_script();

// Runs in the page's world before its scripts: names the window.
std::string window_identity_script(const std::string& label);

// Hands one event message (a JS string literal) to the page.
std::string event_delivery_script(const std::string& message_literal);

}  // namespace orlavinth::platform::gtk
