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

// Every plug-in and core module the application has (the event module among the core ones), for what they declare.
struct PluginCatalogue {
    std::vector<Plugin> core;
    std::vector<Plugin> plugins;
};
PluginCatalogue plugin_catalogue();

}  // namespace orlavinth::platform::plugins
