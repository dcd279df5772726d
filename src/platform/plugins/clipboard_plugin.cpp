/*
 * Answers the one clipboard command by writing its text through a clipboard looked up anew on each
 * call.
 */
#include "platform/plugins/clipboard_plugin.hpp"

#include "platform/clipboard.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

// Tests put their own clipboard among the managed states.
Clipboard& clipboard_of(const AppHandle& app) {
    // The reference outlives the local pointer, so the managed states must keep the clipboard
    // alive during the write.
    if (auto managed = app.states().get<Clipboard>()) return *managed;
    return desktop_clipboard();
}

Result<void> write_text(const Call& call, std::string text) {
    return clipboard_of(call.app).write_text(text);
}

}  // namespace

Plugin clipboard_plugin() {
    return plugin("clipboard-manager",
                  {command("write_text", Kind::sync).args(required<std::string>("text")).run(write_text)},
                  PluginArgs::nulls_absent);
}

}  // namespace orlavinth::platform::plugins
