#include "platform/plugins/window_module.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "platform/plugins/plugin_args.hpp"
#include "platform/plugins/plugin_support.hpp"

namespace orlavinth::platform::plugins {
namespace {

constexpr std::string_view k_module = "window";

Json point_json(PhysicalPoint p) {
    return Json{{"x", p.x}, {"y", p.y}};
}
Json size_json(PhysicalSize s) {
    return Json{{"width", s.width}, {"height", s.height}};
}

Result<int> to_pixel(double v, std::string_view axis) {
    const double d = std::round(v);
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return Error(std::string(axis) + " is out of range");
    return static_cast<int>(d);
}

// Runs `fn(window, args)` on the window the call names and replies with its result.
template <typename Fn>
void on_window(const AppHandle& app, Invocation& inv, Fn fn) {
    const std::string_view name = command_of(k_module, inv.command);
    const Args args(inv, name);
    if (auto ok = args.valid(); !ok) return reply_with(inv.reply, std::move(ok).error());
    auto label = args.optional<std::string>("label");
    if (!label) return reply_with(inv.reply, std::move(label).error());
    const std::string target = label->value_or(inv.window);
    WindowControl* windows = app.windows();
    NativeWindow* window = windows != nullptr ? windows->find(target) : nullptr;
    if (window == nullptr) return reply_with(inv.reply, Error("window not found: " + target));
    reply_with(inv.reply, fn(*window, args));
}

template <auto Get>
void status_flag(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> { return Json(w.status().*Get); });
}

template <void (NativeWindow::*Act)()>
void action(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> {
        (w.*Act)();
        return Json(nullptr);
    });
}

template <void (NativeWindow::*Set)(Switch)>
void switch_setter(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args& args) -> Result<Json> {
        auto value = ORL_TRY(args.required<bool>("value"));
        (w.*Set)(value ? Switch::on : Switch::off);
        return Json(nullptr);
    });
}

void scale_factor(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> { return Json(w.scale_factor()); });
}
void inner_position(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> { return point_json(w.inner_position()); });
}
void outer_position(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> { return point_json(w.outer_position()); });
}
void inner_size(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> { return size_json(w.inner_size()); });
}
void outer_size(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> { return size_json(w.outer_size()); });
}
void title(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> { return Json(w.title()); });
}
void theme(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> {
        return Json(w.theme() == WindowTheme::dark ? "dark" : "light");
    });
}
// GTK maximises only windows the user may resize; every window may be minimised.
void is_maximizable(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> { return Json(w.status().resizable); });
}
void is_minimizable(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow&, const Args&) -> Result<Json> { return Json(true); });
}
void current_monitor(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> {
        MonitorInfo m;
        return w.current_monitor(m) ? monitor_json(m) : Json(nullptr);
    });
}
void toggle_maximize(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> {
        if (w.status().maximized)
            w.unmaximize();
        else
            w.maximize();
        return Json(nullptr);
    });
}
// The title bar's double click: only windows the user may resize change.
void internal_toggle_maximize(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> {
        const WindowStatus s = w.status();
        if (!s.resizable) return Json(nullptr);
        if (s.maximized)
            w.unmaximize();
        else
            w.maximize();
        return Json(nullptr);
    });
}
void set_position(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args& args) -> Result<Json> {
        auto value = ORL_TRY(args.required<Json>("value"));
        auto position = parse_position(value, w.scale_factor());
        if (!position) return args.fail("value", position.error().message());
        w.set_position(*position);
        return Json(nullptr);
    });
}
void start_dragging(const AppHandle& app, Invocation& inv) {
    on_window(app, inv, [](NativeWindow& w, const Args&) -> Result<Json> {
        if (auto r = w.start_dragging(); !r) return std::move(r).error();
        return Json(nullptr);
    });
}

// Commands about the whole display still answer through a window, as the framework's do.
template <typename Fn>
void on_display(const AppHandle& app, Invocation& inv, Fn fn) {
    on_window(app, inv,
              [&app, &fn](NativeWindow&, const Args& args) -> Result<Json> { return fn(*app.windows(), args); });
}

void primary_monitor(const AppHandle& app, Invocation& inv) {
    on_display(app, inv, [](WindowControl& wc, const Args&) -> Result<Json> {
        const auto m = wc.primary_monitor();
        return m ? monitor_json(*m) : Json(nullptr);
    });
}
void available_monitors(const AppHandle& app, Invocation& inv) {
    on_display(app, inv, [](WindowControl& wc, const Args&) -> Result<Json> {
        Json out = Json::array();
        for (const MonitorInfo& m : wc.monitors()) out.push_back(monitor_json(m));
        return out;
    });
}
void monitor_from_point(const AppHandle& app, Invocation& inv) {
    on_display(app, inv, [](WindowControl& wc, const Args& args) -> Result<Json> {
        auto x = ORL_TRY(args.required<double>("x"));
        auto y = ORL_TRY(args.required<double>("y"));
        auto px = to_pixel(x, "x");
        auto py = to_pixel(y, "y");
        if (!px || !py) return Json(nullptr);  // far outside any monitor
        const auto m = wc.monitor_at({*px, *py});
        return m ? monitor_json(*m) : Json(nullptr);
    });
}
void cursor_position(const AppHandle& app, Invocation& inv) {
    on_display(app, inv, [](WindowControl& wc, const Args&) -> Result<Json> {
        const auto p = wc.cursor_position();
        if (!p) return Error("the pointer position is unknown");
        return point_json(*p);
    });
}
void get_all_windows(const AppHandle& app, Invocation& inv) {
    WindowControl* wc = app.windows();
    Json out = Json::array();
    if (wc != nullptr)
        for (const std::string& label : wc->labels()) out.push_back(label);
    inv.reply.ok(out);
}

const CommandSpec<AppHandle> k_commands[] = {
    {"get_all_windows", get_all_windows},
    {"scale_factor", scale_factor},
    {"inner_position", inner_position},
    {"outer_position", outer_position},
    {"inner_size", inner_size},
    {"outer_size", outer_size},
    {"is_fullscreen", status_flag<&WindowStatus::fullscreen>},
    {"is_minimized", status_flag<&WindowStatus::minimized>},
    {"is_maximized", status_flag<&WindowStatus::maximized>},
    {"is_focused", status_flag<&WindowStatus::focused>},
    {"is_decorated", status_flag<&WindowStatus::decorated>},
    {"is_resizable", status_flag<&WindowStatus::resizable>},
    {"is_maximizable", is_maximizable},
    {"is_minimizable", is_minimizable},
    {"is_closable", status_flag<&WindowStatus::closable>},
    {"is_visible", status_flag<&WindowStatus::visible>},
    {"is_enabled", status_flag<&WindowStatus::enabled>},
    {"is_always_on_top", status_flag<&WindowStatus::always_on_top>},
    {"title", title},
    {"theme", theme},
    {"current_monitor", current_monitor},
    {"primary_monitor", primary_monitor},
    {"monitor_from_point", monitor_from_point},
    {"available_monitors", available_monitors},
    {"cursor_position", cursor_position},
    {"show", action<&NativeWindow::show>},
    {"hide", action<&NativeWindow::hide>},
    {"set_focus", action<&NativeWindow::set_focus>},
    {"maximize", action<&NativeWindow::maximize>},
    {"unmaximize", action<&NativeWindow::unmaximize>},
    {"minimize", action<&NativeWindow::minimize>},
    {"unminimize", action<&NativeWindow::unminimize>},
    {"toggle_maximize", toggle_maximize},
    {"internal_toggle_maximize", internal_toggle_maximize},
    {"close", action<&NativeWindow::close>},
    {"destroy", action<&NativeWindow::destroy>},
    {"set_always_on_top", switch_setter<&NativeWindow::set_always_on_top>},
    {"set_ignore_cursor_events", switch_setter<&NativeWindow::set_ignore_cursor_events>},
    {"set_position", set_position},
    {"start_dragging", start_dragging},
};

}  // namespace

Json monitor_json(const MonitorInfo& m) {
    return Json{{"name", m.name.empty() ? Json(nullptr) : Json(m.name)},
                {"position", point_json(m.position)},
                {"size", size_json(m.size)},
                {"workArea", Json{{"position", point_json(m.work_position)}, {"size", size_json(m.work_size)}}},
                {"scaleFactor", m.scale_factor}};
}

Result<PhysicalPoint> parse_position(const Json& value, double scale_factor) {
    // {"Physical": {x, y}} as the front end's classes send it; {"type": ..., "data": {x, y}} from older ones.
    std::string kind;
    const Json* data = nullptr;
    if (value.is_object() && value.size() == 1 && (value.contains("Physical") || value.contains("Logical"))) {
        kind = value.begin().key();
        data = &value.begin().value();
    } else if (value.is_object() && value.contains("type") && value["type"].is_string() && value.contains("data")) {
        kind = value["type"].get<std::string>();
        data = &value["data"];
    }
    if ((kind != "Physical" && kind != "Logical") || data == nullptr || !data->is_object())
        return Error("expected {\"Physical\": {x, y}} or {\"Logical\": {x, y}}");
    if (!data->contains("x")) return Error(cmd::missing_field("x"));
    if (!data->contains("y")) return Error(cmd::missing_field("y"));
    const double scale = kind == "Logical" ? scale_factor : 1.0;
    const Json& jx = (*data)["x"];
    const Json& jy = (*data)["y"];
    if (!jx.is_number()) return Error(cmd::invalid_type(jx, "f64"));
    if (!jy.is_number()) return Error(cmd::invalid_type(jy, "f64"));
    auto x = ORL_TRY(to_pixel(jx.get<double>() * scale, "x"));
    auto y = ORL_TRY(to_pixel(jy.get<double>() * scale, "y"));
    return PhysicalPoint{x, y};
}

Plugin window_module() {
    return Plugin{std::string(k_module), nullptr, [](const AppHandle& app, Invocation& inv) {
                      return dispatch<AppHandle>(k_module, k_commands, app, inv);
                  }};
}

}  // namespace orlavinth::platform::plugins
