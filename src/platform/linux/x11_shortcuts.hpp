// Global shortcuts over X11: passive key grabs on the root window of a connection of our own, read from the
// default GLib main context.
#pragma once

#include <memory>

#include "platform/global_shortcuts.hpp"

namespace orlavinth::platform::x11 {

// A facility of its own, connected to `display_name` (DISPLAY when null) on first use. Everything it
// registered is released when it is destroyed. Main thread only.
std::unique_ptr<GlobalShortcuts> make_global_shortcuts(const char* display_name = nullptr);

}  // namespace orlavinth::platform::x11
