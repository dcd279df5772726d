// Opening a URL (mailto:, http(s):) with the desktop's handler of its scheme. Any thread.
#pragma once

#include <string_view>

#include "base/error.hpp"

namespace orlavinth::platform {

// Starts the desktop's default handler for the URL; when the desktop knows none, hands the URL to xdg-open.
// Returns once the handler is on its way, not when it ends.
Result<void> open_url(std::string_view url);

}  // namespace orlavinth::platform
