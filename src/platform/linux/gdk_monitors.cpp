/*
 * Describes the monitors and the pointer in device pixels, while GDK reports application pixels.
 * Each query asks GDK afresh and keeps nothing, so results are snapshots. Without a display the
 * lists are empty and the single answers are nullopt.
 */
#include "platform/linux/gdk_monitors.hpp"

namespace orlavinth::platform::gtk {
namespace {

// Position and size take the monitor's own factor: x 100 at scale 2 becomes 200.
PhysicalPoint scaled(int x, int y, int scale) {
    return {x * scale, y * scale};
}

}  // namespace

MonitorInfo monitor_info(GdkMonitor* monitor) {
    // GDK measures in application pixels; one of them is `scale` device pixels.
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    MonitorInfo info;
    // GDK may know no model, and a std::string must not be built from null.
    const char* model = gdk_monitor_get_model(monitor);
    info.name = model != nullptr ? model : "";
    info.position = scaled(area.x, area.y, scale);
    info.size = {area.width * scale, area.height * scale};
    info.work_position = scaled(work.x, work.y, scale);
    info.work_size = {work.width * scale, work.height * scale};
    info.scale_factor = scale;
    return info;
}

std::vector<MonitorInfo> all_monitors() {
    std::vector<MonitorInfo> out;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return out;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
        if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(monitor_info(m));
    return out;
}

std::optional<MonitorInfo> primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    if (GdkMonitor* m = gdk_display_get_primary_monitor(display)) return monitor_info(m);
    // X servers without a RandR primary output (Xvfb, some multi-head setups) name none.
    if (GdkMonitor* m = gdk_display_get_monitor(display, 0)) return monitor_info(m);
    return std::nullopt;
}

// The right and bottom edges are outside: a monitor at x 0 with width 1920 holds 0 to 1919, and
// 1920 falls to a neighbour starting there. A point in a gap between monitors gives nullopt.
std::optional<MonitorInfo> monitor_at(PhysicalPoint point) {
    for (MonitorInfo& m : all_monitors()) {
        const bool inside = point.x >= m.position.x && point.y >= m.position.y &&
                            point.x < m.position.x + m.size.width && point.y < m.position.y + m.size.height;
        if (inside) return std::move(m);
    }
    return std::nullopt;
}

std::optional<PhysicalPoint> pointer_position() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return std::nullopt;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The lookup uses the unscaled position, as GDK expects; the factor of the monitor found then
    // converts it, which matches the coordinates monitor_at compares with.
    GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
    return scaled(x, y, m != nullptr ? gdk_monitor_get_scale_factor(m) : 1);
}

}  // namespace orlavinth::platform::gtk
