/*
 * Turns front-end commands into calls on a single window or on the control that knows all windows
 * and monitors. TargetWindow resolves the window before a handler runs, so handlers take the
 * pointer without testing it. Small templates make handlers for plain flags, actions and switches
 * from member pointers, while those that convert, choose or can fail are written out. The table at
 * the end ties names to handlers and decides which are allowed by default.
 */
#include "platform/plugins/window_module.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "platform/args.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

Json point_json(PhysicalPoint p) {
    return Json{{"x", p.x}, {"y", p.y}};
}
Json size_json(PhysicalSize s) {
    return Json{{"width", s.width}, {"height", s.height}};
}

// Rounds to the nearest pixel, with halves going away from zero: 2.5 gives 3 and -2.5 gives -3.
// Infinity, NaN and values beyond int are refused, because converting them to int would be
// undefined. The axis name only serves the error text.
Result<int> to_pixel(double v, std::string_view axis) {
    const double d = std::round(v);
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return Error(std::string(axis) + " is out of range");
    return static_cast<int>(d);
}

// The window a call names by its optional `label`, the calling window without one. Declared first, so a missing
// window is reported before any of the command's own arguments are read.
struct TargetWindow {
    using Value = NativeWindow*;  // never null
    // Declares the same signature as a plain optional label, so the declared argument is the label
    // and not the window it resolves to.
    static std::string signature() { return optional<std::string>("label").signature(); }
    static Result<Value> extract(const Call& call, const Payload& payload) {
        // A label that cannot be read ends the call here with that error; it does not fall back to
        // the calling window.
        auto label = ORL_TRY(commands::read_optional<std::string>(payload, call.command, "label"));
        const std::string target = label.value_or(std::string(call.window));
        WindowControl* windows = call.app.windows();
        // A missing window control and an unknown label end in the same error, so a handler that
        // receives a window may also rely on the control being there.
        NativeWindow* window = windows != nullptr ? windows->find(target) : nullptr;
        if (window == nullptr) return Error("window not found: " + target);
        return window;
    }
};

// A command on the window the call names.
template <typename Handler>
CommandEntry on_window(std::string name, Handler handler) {
    // For commands with no argument besides the label. One that reads more lists its arguments
    // itself and keeps TargetWindow first.
    return command(std::move(name), Kind::sync).args(TargetWindow{}).run(std::move(handler));
}

template <auto Get>
Result<bool> status_flag(const Call&, NativeWindow* w) {
    // Get is a pointer to a WindowStatus member, so status_flag<&WindowStatus::focused> reads just
    // that flag from a status fetched anew on each call.
    return w->status().*Get;
}

// Fits only members that take nothing and return void, so the command reports success once the
// call is made. An operation that can fail needs its own handler, as start_dragging has.
template <void (NativeWindow::*Act)()>
Result<void> action(const Call&, NativeWindow* w) {
    (w->*Act)();
    return {};
}

template <void (NativeWindow::*Set)(Switch)>
Result<void> switch_setter(const Call&, NativeWindow* w, bool value) {
    (w->*Set)(value ? Switch::on : Switch::off);
    return {};
}

// The setter is a template argument and the command name a normal one, so nothing ties the two
// together; keep them matched in the table.
template <void (NativeWindow::*Set)(Switch)>
CommandEntry switch_command(std::string name) {
    return command(std::move(name), Kind::sync).args(TargetWindow{}, required<bool>("value")).run(switch_setter<Set>);
}

Result<double> scale_factor(const Call&, NativeWindow* w) {
    return w->scale_factor();
}
Result<Json> inner_position(const Call&, NativeWindow* w) {
    return point_json(w->inner_position());
}
Result<Json> outer_position(const Call&, NativeWindow* w) {
    return point_json(w->outer_position());
}
Result<Json> inner_size(const Call&, NativeWindow* w) {
    return size_json(w->inner_size());
}
Result<Json> outer_size(const Call&, NativeWindow* w) {
    return size_json(w->outer_size());
}
Result<std::string> title(const Call&, NativeWindow* w) {
    return w->title();
}
Result<std::string> theme(const Call&, NativeWindow* w) {
    // Anything other than dark is reported as light, so the front end sees just these two words.
    return std::string(w->theme() == WindowTheme::dark ? "dark" : "light");
}
// GTK maximises only windows the user may resize; every window may be minimised.
Result<bool> is_maximizable(const Call&, NativeWindow* w) {
    return w->status().resizable;
}
Result<bool> is_minimizable(const Call&, NativeWindow*) {
    return true;
}
Result<Json> current_monitor(const Call&, NativeWindow* w) {
    MonitorInfo m;
    // The monitor is filled in by the call and may be read only when that returns true; otherwise
    // the answer is null.
    return w->current_monitor(m) ? monitor_json(m) : Json(nullptr);
}
// Unlike internal_toggle_maximize, this does not look at whether the user may resize the window.
Result<void> toggle_maximize(const Call&, NativeWindow* w) {
    if (w->status().maximized)
        w->unmaximize();
    else
        w->maximize();
    return {};
}
// The title bar's double click: only windows the user may resize change.
Result<void> internal_toggle_maximize(const Call&, NativeWindow* w) {
    // One snapshot serves both tests, so the resizable and maximised flags belong to the same
    // moment.
    const WindowStatus s = w->status();
    if (!s.resizable) return {};
    if (s.maximized)
        w->unmaximize();
    else
        w->maximize();
    return {};
}
Result<void> set_position(const Call& call, NativeWindow* w, const Json& value) {
    // The scale is that of the window being moved, so a logical position follows that window's
    // scale factor.
    auto position = parse_position(value, w->scale_factor());
    // The parse error is wrapped with the argument and command names, so the front end can tell
    // which value was refused.
    if (!position) return Error(commands::invalid_args("value", call.command, position.error().message()));
    w->set_position(*position);
    return {};
}
Result<void> start_dragging(const Call&, NativeWindow* w) {
    return w->start_dragging();
}

// Commands about the whole display still answer through a window, as the framework's do; with a window found,
// the window control is there.
Result<Json> primary_monitor(const Call& call, NativeWindow*) {
    const auto m = call.app.windows()->primary_monitor();
    // Having no primary monitor is a normal answer, null, and not an error.
    return m ? monitor_json(*m) : Json(nullptr);
}
Result<Json> available_monitors(const Call& call, NativeWindow*) {
    Json out = Json::array();
    for (const MonitorInfo& m : call.app.windows()->monitors()) out.push_back(monitor_json(m));
    return out;
}
Result<Json> monitor_from_point(const Call& call, NativeWindow*, double x, double y) {
    // A coordinate that does not fit an int turns into null here, while parse_position reports the
    // same thing as an error: asking about a faraway point is harmless, but moving a window there
    // is not possible.
    auto px = to_pixel(x, "x");
    auto py = to_pixel(y, "y");
    if (!px || !py) return Json(nullptr);  // far outside any monitor
    const auto m = call.app.windows()->monitor_at({*px, *py});
    return m ? monitor_json(*m) : Json(nullptr);
}
Result<Json> cursor_position(const Call& call, NativeWindow*) {
    const auto p = call.app.windows()->cursor_position();
    // An error and not null, so a caller that gets an answer can rely on x and y being present.
    if (!p) return Error("the pointer position is unknown");
    return point_json(*p);
}
Result<Json> get_all_windows(const Call& call) {
    // This command has no TargetWindow, so nothing has checked the control yet; without one the
    // list is empty.
    WindowControl* wc = call.app.windows();
    Json out = Json::array();
    if (wc != nullptr)
        for (const std::string& label : wc->labels()) out.push_back(label);
    return out;
}

}  // namespace

Json monitor_json(const MonitorInfo& m) {
    // A monitor without a name is sent as null, so the front end need not treat an empty string as
    // a special case.
    return Json{{"name", m.name.empty() ? Json(nullptr) : Json(m.name)},
                {"position", point_json(m.position)},
                {"size", size_json(m.size)},
                {"workArea", Json{{"position", point_json(m.work_position)}, {"size", size_json(m.work_size)}}},
                {"scaleFactor", m.scale_factor}};
}

// Reads either form into a kind and a pointer to the coordinates, then checks and converts both
// the same way. At a scale factor of 1.5, {"Logical": {"x": 10.5, "y": 20}} gives 15.75 and 30,
// which round to 16 and 30; as Physical the same values would give 11 and 20.
Result<PhysicalPoint> parse_position(const Json& value, double scale_factor) {
    // {"Physical": {x, y}} as the front end's classes send it; {"type": ..., "data": {x, y}} from older ones.
    std::string kind;
    // Points into the caller's value and copies nothing; it stays null when neither form matches.
    const Json* data = nullptr;
    // The size test makes the first member the only one, so begin() is sure to be the key just
    // found.
    if (value.is_object() && value.size() == 1 && (value.contains("Physical") || value.contains("Logical"))) {
        kind = value.begin().key();
        data = &value.begin().value();
    } else if (value.is_object() && value.contains("type") && value["type"].is_string() && value.contains("data")) {
        // Any string is taken here; the shared test below refuses kinds other than Physical and
        // Logical.
        kind = value["type"].get<std::string>();
        data = &value["data"];
    }
    if ((kind != "Physical" && kind != "Logical") || data == nullptr || !data->is_object())
        return Error(R"(expected {"Physical": {x, y}} or {"Logical": {x, y}})");
    // Presence is tested before the lookups below, since indexing a const object cannot add a
    // missing member.
    if (!data->contains("x")) return Error(missing_field("x"));
    if (!data->contains("y")) return Error(missing_field("y"));
    const double scale = kind == "Logical" ? scale_factor : 1.0;
    const Json& jx = (*data)["x"];
    const Json& jy = (*data)["y"];
    if (!jx.is_number()) return Error(invalid_type(jx, "f64"));
    if (!jy.is_number()) return Error(invalid_type(jy, "f64"));
    // Scaling comes before rounding, so a fraction of a logical pixel still counts. The range
    // check therefore applies to the scaled value, which can be too large even when the given one
    // was not.
    auto x = ORL_TRY(to_pixel(jx.get<double>() * scale, "x"));
    auto y = ORL_TRY(to_pixel(jy.get<double>() * scale, "y"));
    return PhysicalPoint{x, y};
}

// Queries are allowed by default, while commands that change a window are not, apart from
// internal_toggle_maximize. A new command follows the same split: leave out allowed_by_default if
// it acts on a window.
Plugin window_module() {
    return plugin(
        "window",
        {
            command("get_all_windows", Kind::sync).run(get_all_windows).allowed_by_default(),
            on_window("scale_factor", scale_factor).allowed_by_default(),
            on_window("inner_position", inner_position).allowed_by_default(),
            on_window("outer_position", outer_position).allowed_by_default(),
            on_window("inner_size", inner_size).allowed_by_default(),
            on_window("outer_size", outer_size).allowed_by_default(),
            on_window("is_fullscreen", status_flag<&WindowStatus::fullscreen>).allowed_by_default(),
            on_window("is_minimized", status_flag<&WindowStatus::minimized>).allowed_by_default(),
            on_window("is_maximized", status_flag<&WindowStatus::maximized>).allowed_by_default(),
            on_window("is_focused", status_flag<&WindowStatus::focused>).allowed_by_default(),
            on_window("is_decorated", status_flag<&WindowStatus::decorated>).allowed_by_default(),
            on_window("is_resizable", status_flag<&WindowStatus::resizable>).allowed_by_default(),
            on_window("is_maximizable", is_maximizable).allowed_by_default(),
            on_window("is_minimizable", is_minimizable).allowed_by_default(),
            on_window("is_closable", status_flag<&WindowStatus::closable>).allowed_by_default(),
            on_window("is_visible", status_flag<&WindowStatus::visible>).allowed_by_default(),
            on_window("is_enabled", status_flag<&WindowStatus::enabled>).allowed_by_default(),
            on_window("is_always_on_top", status_flag<&WindowStatus::always_on_top>).allowed_by_default(),
            on_window("title", title).allowed_by_default(),
            on_window("theme", theme).allowed_by_default(),
            on_window("current_monitor", current_monitor).allowed_by_default(),
            on_window("primary_monitor", primary_monitor).allowed_by_default(),
            command("monitor_from_point", Kind::sync)
                .args(TargetWindow{}, required<double>("x"), required<double>("y"))
                .run(monitor_from_point)
                .allowed_by_default(),
            on_window("available_monitors", available_monitors).allowed_by_default(),
            on_window("cursor_position", cursor_position).allowed_by_default(),
            on_window("show", action<&NativeWindow::show>),
            on_window("hide", action<&NativeWindow::hide>),
            on_window("set_focus", action<&NativeWindow::set_focus>),
            on_window("maximize", action<&NativeWindow::maximize>),
            on_window("unmaximize", action<&NativeWindow::unmaximize>),
            on_window("minimize", action<&NativeWindow::minimize>),
            on_window("unminimize", action<&NativeWindow::unminimize>),
            on_window("toggle_maximize", toggle_maximize),
            on_window("internal_toggle_maximize", internal_toggle_maximize).allowed_by_default(),
            on_window("close", action<&NativeWindow::close>),
            on_window("destroy", action<&NativeWindow::destroy>),
            switch_command<&NativeWindow::set_always_on_top>("set_always_on_top"),
            switch_command<&NativeWindow::set_ignore_cursor_events>("set_ignore_cursor_events"),
            command("set_position", Kind::sync).args(TargetWindow{}, required<Json>("value")).run(set_position),
            on_window("start_dragging", start_dragging),
        },
        PluginArgs::object);
}

}  // namespace orlavinth::platform::plugins
