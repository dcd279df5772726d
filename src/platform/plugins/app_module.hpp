// The app module ("plugin:app|..."): the package's name, version and identifier, how it was installed, and the
// version of the web engine under the front end.
#pragma once

#include "platform/app_builder.hpp"
#include "platform/app_config.hpp"

namespace orlavinth::platform::plugins {

Plugin app_module(const AppConfig& config);
// The same over the built-in configuration.
Plugin app_module();

}  // namespace orlavinth::platform::plugins
