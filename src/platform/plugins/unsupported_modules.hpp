// Plug-ins and core modules whose commands have no equivalent on this desktop yet: the menu module (its keys
// are made for another operating system's application menu), the tray module (the tray is the core's own), and
// the updater (until update checks are built). Each command answers "{command} is not supported on this
// platform".
#pragma once

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

Plugin menu_module();
Plugin tray_module();
Plugin updater_plugin();

}  // namespace orlavinth::platform::plugins
