// The notification plug-in ("plugin:notification|..."): desktop notifications. Permission is always granted
// on the desktop; `notify` / `show` {options: {id?, title, body?, icon?}} and `batch` {notifications: [options]}
// show, `cancel` {notifications: [id]} and `remove_active` {notifications: [{id}]} close, `get_active` lists
// [{id, title, body}], `get_pending` is always empty (nothing is scheduled). Channels, action types and listeners
// answer "... is not supported on this platform".
#pragma once

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

Plugin notification_plugin();

}  // namespace orlavinth::platform::plugins
