// The display's monitors and pointer through GDK, in physical pixels. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "platform/native_window.hpp"

namespace orlavinth::platform::gtk {

MonitorInfo monitor_info(GdkMonitor* monitor);
std::vector<MonitorInfo> all_monitors();
// The desktop's primary monitor; the first one when the desktop names none.
std::optional<MonitorInfo> primary_monitor();
// The monitor whose area holds the point; none when the point lies outside every monitor.
std::optional<MonitorInfo> monitor_at(PhysicalPoint point);
std::optional<PhysicalPoint> pointer_position();

}  // namespace orlavinth::platform::gtk
