// The plug-ins of the framework and its core modules, by name.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

// The plug-in of this name with its commands; an error for a name no plug-in has.
Result<Plugin> plugin_by_name(std::string_view name);

// The core modules that answer "plugin:<module>|..." calls besides the plug-ins (window, path, app, ...).
std::vector<Plugin> core_modules();

}  // namespace orlavinth::platform::plugins
