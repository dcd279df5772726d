/*
 * Maps a request path to an embedded asset by trying candidate keys in a fixed order, the exact
 * one first.
 */
#include "platform/asset_routing.hpp"

#include <string>

namespace orlavinth::platform {

const assets::EmbeddedAsset* resolve_asset(std::string_view request_path) {
    if (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
    if (!request_path.empty()) {
        // Removing and re-adding the slash gives "about" and "/about" the same key.
        const std::string key = "/" + std::string(request_path);
        for (const std::string& candidate : {key, key + ".html", key + "/index.html"})
            if (const auto* asset = assets::find_asset(candidate)) return asset;
    }
    return assets::find_asset("/index.html");
}

}  // namespace orlavinth::platform
