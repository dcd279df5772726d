#include "platform/plugins/webview_module.hpp"

#include "platform/plugins/plugin_args.hpp"
#include "platform/plugins/plugin_support.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr std::string_view k_module = "webview";

void get_all_webviews(const AppHandle& app, Invocation& inv) {
    Json out = Json::array();
    if (WindowControl* wc = app.windows())
        for (const std::string& label : wc->labels()) out.push_back(Json{{"label", label}, {"windowLabel", label}});
    inv.reply.ok(out);
}

void geometry(const AppHandle& app, Invocation& inv) {
    const std::string_view command = command_of(k_module, inv.command);
    const Args args(inv, command);
    auto label = args.optional<std::string>("label");
    if (refuse(inv, label)) return;
    const std::string target = label->value_or(inv.window);
    NativeWindow* w = app.windows() != nullptr ? app.windows()->find(target) : nullptr;
    if (w == nullptr) return inv.reply.error(Json("webview not found: " + target));
    if (command == "webview_position") return inv.reply.ok(Json{{"x", 0}, {"y", 0}});
    const PhysicalSize size = w->inner_size();
    inv.reply.ok(Json{{"width", size.width}, {"height", size.height}});
}

const CommandSpec<AppHandle> k_commands[] = {
    {"get_all_webviews", get_all_webviews},
    {"webview_position", geometry},
    {"webview_size", geometry},
    {"create_webview_window", unsupported<AppHandle>},
    {"internal_toggle_devtools", unsupported<AppHandle>},
    {"print", unsupported<AppHandle>},
};

}  // namespace

Plugin webview_module() {
    return Plugin{std::string(k_module), nullptr, [](const AppHandle& app, Invocation& inv) {
                      return dispatch<AppHandle>(k_module, k_commands, app, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins
