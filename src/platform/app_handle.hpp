// What commands and services reach of the running application: events, managed states, the main loop, the
// process's arguments.
// Cheap to copy; every member outlives the handle (the application owns them for the whole run).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events.hpp"
#include "platform/native_window.hpp"
#include "platform/states.hpp"

namespace orlavinth::platform {

class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Runs fn on the main (GTK) thread later. Any thread.
    virtual void post(std::function<void()> fn) = 0;
    virtual bool on_main_thread() const = 0;
};

// The application's windows by label. Main thread only.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    // Each returns false when no window has this label.
    virtual bool show(std::string_view label) = 0;
    virtual bool unminimize(std::string_view label) = 0;
    virtual bool set_focus(std::string_view label) = 0;

    // The window commands' view. The defaults describe a desktop without windows or monitors, which is all
    // that fakes of the three calls above need.
    // Labels of the windows that exist, in creation order.
    virtual std::vector<std::string> labels() const { return {}; }
    // Null when no window has this label. The pointer is good until control returns to the main loop.
    virtual NativeWindow* find(std::string_view /*label*/) { return nullptr; }
    virtual std::vector<MonitorInfo> monitors() const { return {}; }
    virtual std::optional<MonitorInfo> primary_monitor() const { return std::nullopt; }
    virtual std::optional<MonitorInfo> monitor_at(PhysicalPoint /*point*/) const { return std::nullopt; }
    virtual std::optional<PhysicalPoint> cursor_position() const { return std::nullopt; }
    // The observer must outlive the application's run.
    virtual void add_observer(WindowObserver& /*observer*/) {}
};

class AppHandle {
public:
    AppHandle(EventBus& events, StateRegistry& states, MainLoop& main_loop, WindowControl* windows = nullptr,
              const std::vector<std::string>* args = nullptr)
        : m_events(&events), m_states(&states), m_main(&main_loop), m_windows(windows), m_args(args) {}

    EventBus& events() const { return *m_events; }
    StateRegistry& states() const { return *m_states; }
    MainLoop& main_loop() const { return *m_main; }
    // Null outside a running application (tests of commands).
    WindowControl* windows() const { return m_windows; }
    // The process's arguments, the program's own path first; empty when none were given to the builder.
    const std::vector<std::string>& args() const {
        static const std::vector<std::string> none;
        return m_args != nullptr ? *m_args : none;
    }

private:
    EventBus* m_events;
    StateRegistry* m_states;
    MainLoop* m_main;
    WindowControl* m_windows;
    const std::vector<std::string>* m_args;
};

}  // namespace orlavinth::platform
