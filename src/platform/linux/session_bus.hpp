// The user's session bus, or the bus at an address given for tests.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "platform/linux/gobject.hpp"

namespace orlavinth::platform::gtk {

// A connection to the bus at `address`, or to the session bus when none is given; null when there is none. The
// session bus is only used when the environment names one: GLib would otherwise start a bus of its own through
// X11 that outlives the application. A connection of our own does not end the application when it closes.
// Any thread; blocks while connecting.
GObjectPtr<GDBusConnection> connect_bus(const std::optional<std::string>& address, std::string* failure = nullptr);

}  // namespace orlavinth::platform::gtk
