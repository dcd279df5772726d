#pragma once

#include <optional>
#include <string>

namespace orlavinth::platform {

// The version of the web-view runtime in use, when known.
std::optional<std::string> web_view_version();

}  // namespace orlavinth::platform
