// The plug-ins of the framework and its core modules, by name.
#pragma once

#include <string_view>
#include <vector>

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

// The plug-in of this name with its commands; one without commands when none is built for it.
Plugin plugin_by_name(std::string_view name);

// The core modules that answer "plugin:<module>|..." calls besides the plug-ins (window, path, app, ...).
std::vector<Plugin> core_modules();

}  // namespace orlavinth::platform::plugins
