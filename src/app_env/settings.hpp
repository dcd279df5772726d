// Addresses of outside services and other build settings. Each has a built-in default from the
// configuration document; an environment variable of the same name overrides it (tests point them at
// local fakes). Any thread.
#pragma once

#include <string>
#include <string_view>

namespace orlavinth::app_env {

// The value of a setting by its name, e.g. "ORLAVINTH_MODEL_HUB_ORIGIN". Unknown names give "".
std::string read_setting(std::string_view name);
// The built-in default of a setting, whatever the environment says. Unknown names give "".
std::string builtin_setting(std::string_view name);

}  // namespace orlavinth::app_env
