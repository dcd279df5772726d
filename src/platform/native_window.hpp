// One application window as the window commands see it, the monitors it may stand on, and the changes
// that plug-ins follow. Positions and sizes are physical pixels (logical ones times the scale factor).
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::platform {

struct PhysicalPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PhysicalPoint&) const = default;
};

struct PhysicalSize {
    int width = 0;
    int height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct MonitorInfo {
    std::string name;  // the output's model or connector name; may be empty
    PhysicalPoint position;
    PhysicalSize size;
    PhysicalPoint work_position;  // the part not taken by panels
    PhysicalSize work_size;
    double scale_factor = 1.0;
};

struct WindowStatus {
    bool visible = false;
    bool focused = false;
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool resizable = true;
    bool closable = true;
    bool enabled = true;
    bool always_on_top = false;
};

// Sent to a window's own page when the user (or `close`) asks to close it while that page intercepts close
// requests (it listens through the event plug-in); the page then hides or destroys the window itself.
inline constexpr std::string_view k_close_requested_event = "window:close-requested";

enum class WindowTheme { light, dark };
enum class Switch { off, on };

// Main thread only.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    virtual std::string title() const = 0;
    virtual double scale_factor() const = 0;
    virtual WindowStatus status() const = 0;
    virtual WindowTheme theme() const = 0;
    // The client area, and the area with the window manager's frame.
    virtual PhysicalPoint inner_position() const = 0;
    virtual PhysicalPoint outer_position() const = 0;
    virtual PhysicalSize inner_size() const = 0;
    virtual PhysicalSize outer_size() const = 0;
    // The monitor that holds most of the window; false when there is none.
    virtual bool current_monitor(MonitorInfo& out) const = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void set_focus() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void minimize() = 0;
    virtual void unminimize() = 0;
    virtual void set_fullscreen(Switch value) = 0;
    virtual void set_always_on_top(Switch value) = 0;
    // On: pointer events pass through the window to whatever lies below.
    virtual void set_ignore_cursor_events(Switch value) = 0;
    // The outer position.
    virtual void set_position(PhysicalPoint position) = 0;
    // The inner size.
    virtual void set_size(PhysicalSize size) = 0;
    // Moves the window with the pointer until the button is released.
    virtual Result<void> start_dragging() = 0;
    // As the user's close: the page may intercept it; otherwise the window goes away.
    virtual void close() = 0;
    // The window goes away without asking its page.
    virtual void destroy() = 0;
};

// Told of window changes on the main thread.
class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    // The window exists with its configured settings; it may not be shown yet.
    virtual void window_created(std::string_view label) = 0;
    // Moved, resized, maximised, minimised, shown or hidden.
    virtual void window_changed(std::string_view label) = 0;
    // The window is gone; it can no longer be asked.
    virtual void window_destroyed(std::string_view label) = 0;
    // The event loop has ended; every remaining window can still be asked.
    virtual void app_exiting() = 0;
};

}  // namespace orlavinth::platform
