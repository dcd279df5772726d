// The global-shortcut plug-in ("plugin:global-shortcut|..."): key combinations the front end hears whichever
// program has the focus.
//   register {shortcuts: [accelerator], handler}: registers each ("Control+Shift+KeyK"); all or none.
//   unregister {shortcuts: [accelerator]}: removes combinations the front end registered (never the core's own
//     hot keys).
//   is_registered {shortcut}: whether the desktop facility holds the combination (the core's hot keys too).
// Each press and release is sent to every window as the event "global-shortcut:triggered" with
// {shortcut: the text as registered, id, state: "Pressed" | "Released", handler: the value given at
// registration, window: the label of the registering window}.
#pragma once

#include <string_view>

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

inline constexpr std::string_view k_shortcut_event = "global-shortcut:triggered";

Plugin global_shortcut_plugin();

}  // namespace orlavinth::platform::plugins
