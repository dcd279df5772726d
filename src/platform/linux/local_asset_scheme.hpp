// Serves the asset protocol for local files ("asset://localhost/<percent-encoded path>") to every view of a web
// context. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace orlavinth::platform::gtk {

// Registers the scheme as secure and CORS-enabled (pages of the app's own secure origin load from it).
void register_local_asset_scheme(WebKitWebContext* context);

}  // namespace orlavinth::platform::gtk
