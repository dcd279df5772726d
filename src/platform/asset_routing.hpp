// Which embedded file answers a request path of the front end's origin.
#pragma once

#include <string_view>

#include "platform/assets.hpp"

namespace orlavinth::platform {

// Tries the path, the path + ".html", the path + "/index.html", and last "/index.html", so that every
// unknown path is answered with the page. Null only when the page itself is missing. Any thread.
const assets::EmbeddedAsset* resolve_asset(std::string_view request_path);

}  // namespace orlavinth::platform
