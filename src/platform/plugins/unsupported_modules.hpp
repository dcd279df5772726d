// Core modules whose commands have no equivalent on this desktop: the menu module (its keys are made for another
// operating system's application menu) and the tray module (the tray is the core's own). Each command answers
// "{command} is not supported on this platform".
#pragma once

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

Plugin menu_module();
Plugin tray_module();

}  // namespace orlavinth::platform::plugins
