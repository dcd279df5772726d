// The window module ("plugin:window|..."): the front end's window operations on the application's windows.
// Every command takes an optional `label` (the calling window when absent). Positions and sizes are physical
// pixels: {x, y} and {width, height}. `set_position` takes {"Physical": {x, y}} or {"Logical": {x, y}}.
#pragma once

#include "platform/app_builder.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform::plugins {

Plugin window_module();

// A monitor as the front end receives it: {name, position, size, workArea: {position, size}, scaleFactor}.
Json monitor_json(const MonitorInfo& monitor);

// The position a `set_position` value names, in physical pixels of a window at `scale_factor`.
Result<PhysicalPoint> parse_position(const Json& value, double scale_factor);

}  // namespace orlavinth::platform::plugins
