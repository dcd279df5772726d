/*
 * Answers questions about web views from the window control alone, since a view shares its
 * window's label and area. The list is built from the window labels, and position and size come
 * from one template that first finds the window. Nothing is stored here; the remaining commands
 * only report that they are unsupported.
 */
#include "platform/plugins/webview_module.hpp"

#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

Result<Json> get_all_webviews(const Call& call) {
    Json out = Json::array();
    // Without a window control the answer is an empty array, not an error.
    if (WindowControl* wc = call.app.windows())
        for (const std::string& label : wc->labels()) out.push_back(Json{{"label", label}, {"windowLabel", label}});
    return out;
}

// The view fills its window.
template <bool Position>
Result<Json> geometry(const Call& call, std::optional<std::string> label) {
    // An absent label means the calling window.
    const std::string target = label.value_or(std::string(call.window));
    NativeWindow* w = call.app.windows() != nullptr ? call.app.windows()->find(target) : nullptr;
    // Checked for the position as well, so an unknown label is an error there too and not a plain
    // 0, 0.
    if (w == nullptr) return Error("webview not found: " + target);
    if constexpr (Position) {
        // Relative to the window, not the screen, so moving the window does not change it.
        return Json{{"x", 0}, {"y", 0}};
    } else {
        const PhysicalSize size = w->inner_size();
        return Json{{"width", size.width}, {"height", size.height}};
    }
}

}  // namespace

Plugin webview_module() {
    return plugin("webview",
                  {
                      command("get_all_webviews", Kind::sync).run(get_all_webviews).allowed_by_default(),
                      command("webview_position", Kind::sync)
                          .args(optional<std::string>("label"))
                          .run(geometry<true>)
                          .allowed_by_default(),
                      command("webview_size", Kind::sync)
                          .args(optional<std::string>("label"))
                          .run(geometry<false>)
                          .allowed_by_default(),
                      command("create_webview_window", Kind::sync).run(unsupported),
                      command("internal_toggle_devtools", Kind::sync).run(unsupported).allowed_by_default(),
                      command("print", Kind::sync).run(unsupported),
                  },
                  PluginArgs::nulls_absent);
}

}  // namespace orlavinth::platform::plugins
