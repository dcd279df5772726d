// The webview module ("plugin:webview|..."): each window holds one web view of the same label, filling it.
// `get_all_webviews` gives [{label, windowLabel}], `webview_position` {label?} {x: 0, y: 0} and `webview_size`
// {label?} the window's inner size. Creating views, printing and the developer tools are not offered.
#pragma once

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

Plugin webview_module();

}  // namespace orlavinth::platform::plugins
