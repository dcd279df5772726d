// Fakes of the desktop for the front end's plug-ins: windows, monitors, a main loop that runs when told, and a
// call helper that captures the one reply of a command.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_builder.hpp"
#include "platform/event_hub.hpp"
#include "support/fake_app.hpp"

namespace orlavinth::platform::testing {

using orlavinth::test::QueueLoop;

// A window held in plain fields that tests set and read directly. Requests are written to calls in
// the order they arrive, and those that change something then update the matching field, so a test
// can check both the sequence and the result.
class FakeWindow final : public NativeWindow {
public:
    std::string title() const override { return m_title; }
    double scale_factor() const override { return scale; }
    WindowStatus status() const override { return state; }
    WindowTheme theme() const override { return WindowTheme::dark; }
    // Inner and outer geometry share the same fields, as if the window had no frame.
    PhysicalPoint inner_position() const override { return position; }
    PhysicalPoint outer_position() const override { return position; }
    PhysicalSize inner_size() const override { return size; }
    PhysicalSize outer_size() const override { return size; }
    // Without a monitor it returns false and leaves out untouched, so the caller must look at the
    // result first.
    bool current_monitor(MonitorInfo& out) const override {
        if (!monitor) return false;
        out = *monitor;
        return true;
    }
    void show() override {
        log("show");
        state.visible = true;
    }
    void hide() override {
        log("hide");
        state.visible = false;
    }
    void set_focus() override { log("set_focus"); }
    void maximize() override {
        log("maximize");
        state.maximized = true;
    }
    void unmaximize() override {
        log("unmaximize");
        state.maximized = false;
    }
    void minimize() override {
        log("minimize");
        state.minimized = true;
    }
    void unminimize() override {
        log("unminimize");
        state.minimized = false;
    }
    void set_fullscreen(Switch v) override {
        log("fullscreen");
        state.fullscreen = v == Switch::on;
    }
    void set_always_on_top(Switch v) override {
        log("on_top");
        state.always_on_top = v == Switch::on;
    }
    void set_ignore_cursor_events(Switch v) override {
        log("ignore_cursor");
        ignore_cursor = v == Switch::on;
    }
    void set_position(PhysicalPoint p) override {
        log("set_position");
        position = p;
    }
    void set_size(PhysicalSize s) override {
        log("set_size");
        size = s;
    }
    Result<void> start_dragging() override {
        // Logged before the check, so a refused drag on a hidden window still appears in calls.
        log("start_dragging");
        if (!state.visible) return Error("the window is not visible");
        return {};
    }
    // Closing and destroying are only logged; the object stays in FakeWindows and its state does
    // not change.
    void close() override { log("close"); }
    void destroy() override { log("destroy"); }

    void log(const char* what) { calls.emplace_back(what); }

    std::string m_title = "Orlavinth";
    double scale = 1.0;
    // Windows start out visible, so a test of a hidden one must call hide or clear this first.
    WindowStatus state{.visible = true};
    PhysicalPoint position{10, 20};
    PhysicalSize size{800, 600};
    std::optional<MonitorInfo> monitor;
    bool ignore_cursor = false;
    std::vector<std::string> calls;
};

// Owns the fake windows by label and answers questions about monitors from a plain list.
class FakeWindows final : public WindowControl {
public:
    // These three only tell whether the label is known. They do not forward to the window, so
    // nothing appears in its calls.
    bool show(std::string_view label) override { return find(label) != nullptr; }
    bool unminimize(std::string_view label) override { return find(label) != nullptr; }
    bool set_focus(std::string_view label) override { return find(label) != nullptr; }
    std::vector<std::string> labels() const override {
        std::vector<std::string> out;
        // The map is ordered, so labels come out sorted and not in the order they were added.
        for (const auto& [label, w] : windows) out.push_back(label);
        return out;
    }
    // Returns a borrowed pointer, or null for an unknown label. It stays valid until add replaces
    // that window or the map drops it.
    NativeWindow* find(std::string_view label) override {
        const auto it = windows.find(std::string(label));
        return it == windows.end() ? nullptr : it->second.get();
    }
    std::vector<MonitorInfo> monitors() const override { return all_monitors; }
    std::optional<MonitorInfo> primary_monitor() const override {
        if (all_monitors.empty()) return std::nullopt;
        // The first monitor in the list counts as the primary one.
        return all_monitors.front();
    }
    // Left and top edges belong to a monitor, right and bottom ones do not: on the default 1920
    // wide screen x = 1919 is inside and x = 1920 is outside. Where monitors overlap, the first in
    // the list wins.
    std::optional<MonitorInfo> monitor_at(PhysicalPoint p) const override {
        for (const MonitorInfo& m : all_monitors)
            if (p.x >= m.position.x && p.y >= m.position.y && p.x < m.position.x + m.size.width &&
                p.y < m.position.y + m.size.height)
                return m;
        return std::nullopt;
    }
    std::optional<PhysicalPoint> cursor_position() const override { return PhysicalPoint{5, 6}; }
    // Keeps only the address, so the observer must outlive its use here. Nothing in this class
    // notifies observers; a test does that through the list.
    void add_observer(WindowObserver& o) override { observers.push_back(&o); }

    // Adding a label again destroys the earlier window, and references to it then dangle.
    FakeWindow& add(const std::string& label) {
        auto& slot = windows[label];
        slot = std::make_unique<FakeWindow>();
        return *slot;
    }
    // Throws on an unknown label, unlike find, so a misspelt name stops the test at once.
    FakeWindow& at(const std::string& label) { return *windows.at(label); }

    std::map<std::string, std::unique_ptr<FakeWindow>> windows;
    std::vector<MonitorInfo> all_monitors{MonitorInfo{"Virtual-1", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0}};
    std::vector<WindowObserver*> observers;
};

// What became of one command. handled tells whether the plug-in knew it and answered whether a
// reply came, since a command can be handled and reply later; ok and value mean something only
// once answered is true.
struct Outcome {
    bool handled = false;
    bool answered = false;
    bool ok = false;
    Json value;
};

// One application as the plug-ins see it.
class Harness {
public:
    // app is given the other members, so it is declared after them, and loop comes before hub for
    // the same reason.
    Harness() : hub(loop), app(hub, states, loop, &windows, &process_args) {}

    Outcome call(const Plugin& plugin, const std::string& command, Payload args = Json::object(),
                 const std::string& window = "main") {
        // Shared with the reply callback, which may be kept beyond this call and must still have
        // somewhere to write.
        auto outcome = std::make_shared<Outcome>();
        Invocation inv{command, std::move(args), window, Reply([outcome](bool ok, const Json& value) {
                           outcome->answered = true;
                           outcome->ok = ok;
                           outcome->value = value;
                       })};
        // A plug-in without a command function counts as not handling the command.
        outcome->handled = plugin.commands && plugin.commands(app, inv);
        if (!outcome->handled) inv.reply = Reply();  // an unknown command leaves the reply to the router
        // This is a copy, so a reply that arrives after the return does not show up in it.
        return *outcome;
    }

    // The payloads of `event` that reached the core's listeners so far.
    std::vector<Json> events_named(const std::string& event) {
        // Runs the queued work first, so deliveries still waiting in the loop are included.
        loop.drain();
        std::vector<Json> out;
        for (const auto& [name, payload] : seen)
            if (name == event) out.push_back(payload);
        return out;
    }
    // Must be called before the event is sent, because events_named finds only what a listener
    // stored in seen. The payload is parsed here, so tests compare JSON values and not text.
    void record(const std::string& event) {
        hub.listen(event,
                   [this, event](const std::string& payload) { seen.emplace_back(event, Json::parse(payload)); });
    }

    QueueLoop loop;
    EventHub hub;
    StateRegistry states;
    FakeWindows windows;
    std::vector<std::string> process_args;  // the arguments the plug-ins see as the process's
    AppHandle app;
    std::vector<std::pair<std::string, Json>> seen;
};

}  // namespace orlavinth::platform::testing
