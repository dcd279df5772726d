/*
 * Maps plug-in names to the functions that build them and lists the core modules in code. One
 * table, k_plugins, serves both the lookup by name and the full catalogue, so a plug-in added
 * there shows up in both. The make functions are called again on each request, and no built
 * plug-in is kept here between calls. The event module is not part of core_modules; the catalogue
 * adds it.
 */
#include "platform/plugins/plugin_table.hpp"

#include <string>

#include "platform/plugins/app_module.hpp"
#include "platform/plugins/clipboard_plugin.hpp"
#include "platform/plugins/deep_link_plugin.hpp"
#include "platform/plugins/dialog_plugin.hpp"
#include "platform/plugins/event_module.hpp"
#include "platform/plugins/fs_plugin.hpp"
#include "platform/plugins/global_shortcut_plugin.hpp"
#include "platform/plugins/http_plugin.hpp"
#include "platform/plugins/notification_plugin.hpp"
#include "platform/plugins/opener_plugin.hpp"
#include "platform/plugins/os_plugin.hpp"
#include "platform/plugins/path_module.hpp"
#include "platform/plugins/process_plugin.hpp"
#include "platform/plugins/resource_table.hpp"
#include "platform/plugins/store_plugin.hpp"
#include "platform/plugins/unsupported_modules.hpp"
#include "platform/plugins/updater_plugin.hpp"
#include "platform/plugins/webview_module.hpp"
#include "platform/plugins/window_module.hpp"
#include "platform/plugins/window_state_plugin.hpp"

namespace orlavinth::platform::plugins {

namespace {

// Plain function pointers let the table be constexpr. Its entries are lambdas without captures,
// which convert to such pointers and call the overload without parameters where there are several,
// as for process_plugin.
struct NamedPlugin {
    std::string_view name;
    Plugin (*make)();
};

// Each built plug-in adds its line here.
constexpr NamedPlugin k_plugins[] = {
    {"fs", [] { return fs_plugin(); }},
    {"http", [] { return http_plugin(); }},
    {"store", [] { return store_plugin(); }},
    {"opener", [] { return opener_plugin(); }},
    {"window-state", [] { return window_state_plugin(); }},
    {"deep-link", [] { return deep_link_plugin(); }},
    {"os", [] { return os_plugin(); }},
    {"process", [] { return process_plugin(); }},
    {"clipboard-manager", [] { return clipboard_plugin(); }},
    {"notification", [] { return notification_plugin(); }},
    {"global-shortcut", [] { return global_shortcut_plugin(); }},
    {"dialog", [] { return dialog_plugin(); }},
    {"updater", [] { return updater_plugin(); }},
};

}  // namespace

// Names are compared exactly, including case, and only the matching entry is built. Core modules
// are not searched, so "path" is an error here.
Result<Plugin> plugin_by_name(std::string_view name) {
    for (const NamedPlugin& p : k_plugins)
        if (p.name == name) return p.make();
    return Error("unknown plug-in \"" + std::string(name) + "\"");
}

std::vector<Plugin> core_modules() {
    // Each built core module adds itself here: modules.push_back(window_module());
    std::vector<Plugin> modules;
    modules.push_back(resources_module());
    modules.push_back(window_module());
    modules.push_back(path_module());
    modules.push_back(app_module());
    modules.push_back(webview_module());
    modules.push_back(menu_module());
    modules.push_back(tray_module());
    return modules;
}

PluginCatalogue plugin_catalogue() {
    PluginCatalogue catalogue{core_modules(), {}};
    catalogue.core.push_back(event_module());
    // Runs every make function, so asking for the catalogue builds each plug-in once.
    for (const NamedPlugin& p : k_plugins) catalogue.plugins.push_back(p.make());
    return catalogue;
}

}  // namespace orlavinth::platform::plugins
