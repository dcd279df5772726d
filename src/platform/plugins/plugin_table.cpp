#include "platform/plugins/plugin_table.hpp"

#include <string>

namespace orlavinth::platform::plugins {

Plugin plugin_by_name(std::string_view name) {
    // Each built plug-in adds its line here: if (name == "fs") return fs_plugin();
    return Plugin{std::string(name), nullptr, nullptr};
}

std::vector<Plugin> core_modules() {
    // Each built core module adds itself here: modules.push_back(window_module());
    std::vector<Plugin> modules;
    return modules;
}

}  // namespace orlavinth::platform::plugins
