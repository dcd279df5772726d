/*
 * Builds the menu and tray plug-ins out of nothing but command names. Both pass their list to one
 * helper, which gives each name the shared unsupported handler and wraps the entries in a plug-in.
 * No state is kept, so each call builds a new plug-in.
 */
#include "platform/plugins/unsupported_modules.hpp"

#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

// A plug-in or core module none of whose commands has an equivalent here.
Plugin unsupported_module(std::string name, const std::vector<std::string_view>& names) {
    // Each entry copies its name into a string of its own, so the views have to stay valid only
    // until this returns.
    std::vector<CommandEntry> entries;
    entries.reserve(names.size());
    // The default permission set of each of these modules holds all its commands.
    for (const std::string_view n : names)
        entries.push_back(command(std::string(n), Kind::sync).run(unsupported).allowed_by_default());
    return plugin(std::move(name), std::move(entries));
}

}  // namespace

Plugin menu_module() {
    // A name left out of this list is not declared by the plug-in at all, and so never gets the
    // unsupported handler.
    return unsupported_module("menu", {"append",
                                       "create_default",
                                       "get",
                                       "insert",
                                       "is_checked",
                                       "is_enabled",
                                       "items",
                                       "new",
                                       "popup",
                                       "prepend",
                                       "remove",
                                       "remove_at",
                                       "set_accelerator",
                                       "set_as_app_menu",
                                       "set_as_help_menu_for_nsapp",
                                       "set_as_window_menu",
                                       "set_as_windows_menu_for_nsapp",
                                       "set_checked",
                                       "set_enabled",
                                       "set_icon",
                                       "set_text",
                                       "text"});
}

Plugin tray_module() {
    // The braced names become a temporary vector that lives until the helper has returned, which
    // is long enough because the helper copies them.
    return unsupported_module(
        "tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                 "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
}

}  // namespace orlavinth::platform::plugins
