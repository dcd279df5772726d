// The window commands over one GtkWindow. The window belongs to its WebWindow; this object must be dropped
// when that window is destroyed. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "platform/native_window.hpp"

namespace orlavinth::platform::gtk {

class GtkNativeWindow final : public NativeWindow {
public:
    // Only records always_on_top and does not apply it; the caller passes the setting the window
    // was created with.
    GtkNativeWindow(GtkWindow* window, Switch always_on_top) : m_window(window), m_on_top(always_on_top) {}

    std::string title() const override;
    double scale_factor() const override;
    WindowStatus status() const override;
    WindowTheme theme() const override;
    PhysicalPoint inner_position() const override;
    PhysicalPoint outer_position() const override;
    PhysicalSize inner_size() const override;
    PhysicalSize outer_size() const override;
    // Returns false, leaving out untouched, when the window has no GdkWindow yet or GDK finds no
    // monitor for it.
    bool current_monitor(MonitorInfo& out) const override;

    void show() override;
    void hide() override;
    void set_focus() override;
    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    void unminimize() override;
    void set_fullscreen(Switch value) override;
    void set_always_on_top(Switch value) override;
    void set_ignore_cursor_events(Switch value) override;
    void set_position(PhysicalPoint position) override;
    void set_size(PhysicalSize size) override;
    Result<void> start_dragging() override;
    void close() override;
    void destroy() override;

private:
    // GTK's whole-number factor between logical and physical pixels, read anew for each conversion
    // because it can change when the window moves to another monitor.
    int scale() const;
    GdkWindowState gdk_state() const;

    // Borrowed: no reference is held, so nothing here may be called once the window has been
    // freed.
    GtkWindow* m_window;
    // The last value requested, changed only by set_always_on_top().
    Switch m_on_top;
};

}  // namespace orlavinth::platform::gtk
