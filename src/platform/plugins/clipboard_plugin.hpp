// The clipboard plug-in ("plugin:clipboard-manager|write_text" {text}): puts text on the desktop clipboard.
#pragma once

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

Plugin clipboard_plugin();

}  // namespace orlavinth::platform::plugins
