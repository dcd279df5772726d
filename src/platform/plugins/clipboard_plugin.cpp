#include "platform/plugins/clipboard_plugin.hpp"

#include "platform/clipboard.hpp"
#include "platform/plugins/plugin_args.hpp"
#include "platform/plugins/plugin_support.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr std::string_view k_plugin = "clipboard-manager";

// Tests put their own clipboard among the managed states.
Clipboard& clipboard_of(const AppHandle& app) {
    if (auto managed = app.states().get<Clipboard>()) return *managed;
    return desktop_clipboard();
}

void write_text(const AppHandle& app, Invocation& inv) {
    const Args args(inv, "write_text");
    auto text = args.required<std::string>("text");
    if (refuse(inv, text)) return;
    if (auto written = clipboard_of(app).write_text(*text); !written)
        return reply_with(inv.reply, std::move(written).error());
    inv.reply.ok(nullptr);
}

const CommandSpec<AppHandle> k_commands[] = {{"write_text", write_text}};

}  // namespace

Plugin clipboard_plugin() {
    return Plugin{std::string(k_plugin), nullptr, [](const AppHandle& app, Invocation& inv) {
                      return dispatch<AppHandle>(k_plugin, k_commands, app, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins
