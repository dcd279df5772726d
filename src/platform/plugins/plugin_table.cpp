#include "platform/plugins/plugin_table.hpp"

#include <string>

#include "platform/plugins/app_module.hpp"
#include "platform/plugins/clipboard_plugin.hpp"
#include "platform/plugins/deep_link_plugin.hpp"
#include "platform/plugins/dialog_plugin.hpp"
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
#include "platform/plugins/webview_module.hpp"
#include "platform/plugins/window_module.hpp"
#include "platform/plugins/window_state_plugin.hpp"

namespace orlavinth::platform::plugins {

Result<Plugin> plugin_by_name(std::string_view name) {
    // Each built plug-in adds its line here: if (name == "fs") return fs_plugin();
    if (name == "fs") return fs_plugin();
    if (name == "http") return http_plugin();
    if (name == "store") return store_plugin();
    if (name == "opener") return opener_plugin();
    if (name == "window-state") return window_state_plugin();
    if (name == "deep-link") return deep_link_plugin();
    if (name == "os") return os_plugin();
    if (name == "process") return process_plugin();
    if (name == "clipboard-manager") return clipboard_plugin();
    if (name == "notification") return notification_plugin();
    if (name == "global-shortcut") return global_shortcut_plugin();
    if (name == "dialog") return dialog_plugin();
    if (name == "updater") return updater_plugin();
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

}  // namespace orlavinth::platform::plugins
