// Keyboard injection over the XTEST extension, on an X connection of our own.
#pragma once

#include <memory>

#include "platform/keyboard.hpp"

namespace orlavinth::platform::x11 {

// A keyboard of its own, connected to `display_name` (DISPLAY when null) on first use. Main thread only.
std::unique_ptr<Keyboard> make_xtest_keyboard(const char* display_name = nullptr);

}  // namespace orlavinth::platform::x11
