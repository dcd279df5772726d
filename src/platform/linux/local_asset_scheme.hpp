// Serves the asset protocol for local files ("asset://localhost/<percent-encoded path>") to every view of a web
// context. The media player cannot load a custom scheme, so "asset://localhost/" answers the base URL of a
// loopback relay (media_relay.hpp) that serves the same files to <audio> and <video>. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace orlavinth::platform::gtk {

// Registers the scheme as secure and CORS-enabled (pages of the app's own secure origin load from it).
void register_local_asset_scheme(WebKitWebContext* context);

}  // namespace orlavinth::platform::gtk
