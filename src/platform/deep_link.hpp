// The deep-link plug-in: its notification of new links and its registration of the configured URL schemes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform {

// Payload: a JSON array of the links' texts.
inline constexpr std::string_view k_new_url_event = "deep-link://new-url";

// The desktop schemes of the plug-in's settings ({"desktop": {"schemes": [...]}} or a list of such objects), in
// configuration order; none when the settings hold none.
std::vector<std::string> deep_link_schemes(const Json& plugin_settings);

// Registers the running executable as this user's handler of `scheme` links. Any thread.
Result<void> register_deep_link_scheme(std::string_view scheme);

}  // namespace orlavinth::platform
