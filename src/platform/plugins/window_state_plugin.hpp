// The window-state plug-in ("plugin:window-state|..."): each window's size, position, maximised and full-screen
// state kept in ".window-state.json" in the configuration folder and put back when the window is created. It
// never shows or hides a window. Flags as the front end gives them: 1 size, 2 position, 4 maximised,
// 32 full screen (8 visibility and 16 decorations are accepted and ignored).
//   save_window_state {flags}: writes the state of every window now.
//   restore_state {label, flags}: puts one window's saved state back.
// The state is also written when a window goes away and when the application ends.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

inline constexpr std::string_view k_window_state_file = ".window-state.json";

enum StateFlags : std::uint32_t {
    state_size = 1,
    state_position = 2,
    state_maximized = 4,
    state_visible = 8,
    state_decorations = 16,
    state_fullscreen = 32,
};

Plugin window_state_plugin(std::filesystem::path file);
// Over the file in the application's configuration folder.
Plugin window_state_plugin();

}  // namespace orlavinth::platform::plugins
