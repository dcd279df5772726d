/*
 * Carries out window queries and commands on a borrowed GtkWindow. Callers deal in physical pixels
 * while GTK deals in logical ones, so getters multiply by the integer scale factor and setters
 * divide by it. Before the window is realized it has no GdkWindow, and the queries that want one
 * fall back to GTK's own values, an empty state or a false result. Most state is asked from GTK at
 * each call; the always-on-top flag is remembered here.
 */
#include "platform/linux/gtk_native_window.hpp"

#include <string>

#include "base/ascii_text.hpp"
#include "platform/linux/gdk_monitors.hpp"
#include "platform/linux/gobject.hpp"

namespace orlavinth::platform::gtk {
namespace {

bool contains_dark(const char* name) {
    if (name == nullptr) return false;
    return ascii_lowercase(name).find("dark") != std::string::npos;
}

}  // namespace

int GtkNativeWindow::scale() const {
    return gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
}

// With no GdkWindow yet, the empty state makes status() report the window as neither minimized nor
// fullscreen.
GdkWindowState GtkNativeWindow::gdk_state() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
    return gdk != nullptr ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

std::string GtkNativeWindow::title() const {
    const char* t = gtk_window_get_title(m_window);
    return t != nullptr ? t : "";
}

double GtkNativeWindow::scale_factor() const {
    return scale();
}

WindowStatus GtkNativeWindow::status() const {
    const GdkWindowState state = gdk_state();
    WindowStatus s;
    s.visible = gtk_widget_get_visible(GTK_WIDGET(m_window)) != FALSE;
    s.focused = gtk_window_is_active(m_window) != FALSE;
    s.maximized = gtk_window_is_maximized(m_window) != FALSE;
    s.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    s.decorated = gtk_window_get_decorated(m_window) != FALSE;
    s.resizable = gtk_window_get_resizable(m_window) != FALSE;
    s.closable = gtk_window_get_deletable(m_window) != FALSE;
    s.enabled = gtk_widget_get_sensitive(GTK_WIDGET(m_window)) != FALSE;
    // This is the value last asked for, not one read back from the window manager, which may have
    // ignored the request.
    s.always_on_top = m_on_top == Switch::on;
    return s;
}

// Dark if the application prefers the dark variant or if the theme's name contains "dark" in any
// letter case, as "Adwaita-dark" does.
WindowTheme GtkNativeWindow::theme() const {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(m_window));
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    // g_object_get returned a copy of the string that must be freed; the owner lives to the end of
    // the function, so the name can still be read below.
    const GCharPtr owned(theme_name);
    return prefer_dark != FALSE || contains_dark(theme_name) ? WindowTheme::dark : WindowTheme::light;
}

PhysicalPoint GtkNativeWindow::inner_position() const {
    int x = 0;
    int y = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window)); gdk != nullptr)
        gdk_window_get_origin(gdk, &x, &y);
    else
        gtk_window_get_position(m_window, &x, &y);
    return {x * scale(), y * scale()};
}

// The position GTK reports for the window as the window manager places it, frame included where
// known; inner_position() prefers the origin of the GdkWindow itself.
PhysicalPoint GtkNativeWindow::outer_position() const {
    int x = 0;
    int y = 0;
    gtk_window_get_position(m_window, &x, &y);
    return {x * scale(), y * scale()};
}

PhysicalSize GtkNativeWindow::inner_size() const {
    int w = 0;
    int h = 0;
    gtk_window_get_size(m_window, &w, &h);
    return {w * scale(), h * scale()};
}

PhysicalSize GtkNativeWindow::outer_size() const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
    // The frame's extents mean something only for a window on screen; until then the size without
    // the frame stands in.
    if (gdk == nullptr || !gtk_widget_get_visible(GTK_WIDGET(m_window))) return inner_size();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return {frame.width * scale(), frame.height * scale()};
}

// On false, out is left as the caller passed it.
bool GtkNativeWindow::current_monitor(MonitorInfo& out) const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (gdk == nullptr) return false;
    GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
    if (m == nullptr) return false;
    out = monitor_info(m);
    return true;
}

void GtkNativeWindow::show() {
    gtk_widget_show(GTK_WIDGET(m_window));
}
void GtkNativeWindow::hide() {
    gtk_widget_hide(GTK_WIDGET(m_window));
}
void GtkNativeWindow::set_focus() {
    gtk_window_present(m_window);
}
void GtkNativeWindow::maximize() {
    gtk_window_maximize(m_window);
}
void GtkNativeWindow::unmaximize() {
    gtk_window_unmaximize(m_window);
}
void GtkNativeWindow::minimize() {
    gtk_window_iconify(m_window);
}
void GtkNativeWindow::unminimize() {
    gtk_window_deiconify(m_window);
}

void GtkNativeWindow::set_fullscreen(Switch value) {
    if (value == Switch::on)
        gtk_window_fullscreen(m_window);
    else
        gtk_window_unfullscreen(m_window);
}

void GtkNativeWindow::set_always_on_top(Switch value) {
    // Remembered for status(), which has no other source for it.
    m_on_top = value;
    gtk_window_set_keep_above(m_window, value == Switch::on ? TRUE : FALSE);
}

void GtkNativeWindow::set_ignore_cursor_events(Switch value) {
    // An empty input shape lets the X server hand every pointer event to the window below; GTK keeps the
    // shape and applies it again whenever the window is realized.
    if (value == Switch::on) {
        // GTK takes its own copy of the region, so ours can be destroyed right after the call.
        cairo_region_t* empty = cairo_region_create();
        gtk_widget_input_shape_combine_region(GTK_WIDGET(m_window), empty);
        cairo_region_destroy(empty);
    } else {
        // A null region removes the shape, and the window receives pointer events again.
        gtk_widget_input_shape_combine_region(GTK_WIDGET(m_window), nullptr);
    }
}

void GtkNativeWindow::set_position(PhysicalPoint position) {
    // Integer division drops the remainder: at scale 2, x = 301 moves the window to logical 150,
    // which reads back as 300.
    const int s = scale();
    gtk_window_move(m_window, position.x / s, position.y / s);
}

void GtkNativeWindow::set_size(PhysicalSize size) {
    const int s = scale();
    // GTK needs sizes above zero. The check is made after dividing, so at scale 2 a width of 1
    // becomes 0 and the whole request is ignored.
    if (size.width / s > 0 && size.height / s > 0) gtk_window_resize(m_window, size.width / s, size.height / s);
}

Result<void> GtkNativeWindow::start_dragging() {
    if (!gtk_widget_get_visible(GTK_WIDGET(m_window))) return Error("the window is not visible");
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return Error("no pointer to drag with");
    int x = 0;
    int y = 0;
    // These are root coordinates in GDK's logical units, the same that the move drag expects, so
    // no scaling is applied.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The window manager moves the window from here until the primary button is released.
    gtk_window_begin_move_drag(m_window, 1, x, y, gtk_get_current_event_time());
    return {};
}

// Only asks: the window gets a "delete-event", and a handler returning TRUE keeps it open.
void GtkNativeWindow::close() {
    gtk_window_close(m_window);
}
// Goes without a "delete-event", so no handler can refuse. The "destroy" signal runs inside this
// call, and this object must survive until it returns.
void GtkNativeWindow::destroy() {
    gtk_widget_destroy(GTK_WIDGET(m_window));
}

}  // namespace orlavinth::platform::gtk
