// The front end's files, compressed with Brotli at build time and linked into the executable.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::assets {

struct EmbeddedAsset {
    std::string_view path;  // key: the path inside the built front end with a leading "/", e.g. "/index.html"
    std::string_view mime;
    std::string_view brotli;  // compressed bytes
};

// Sorted by path. Any thread.
std::span<const EmbeddedAsset> embedded_assets();

// Exact-key look-up ("/index.html"). Null when absent. Any thread.
const EmbeddedAsset* find_asset(std::string_view path);

// Decompresses an asset's bytes. Any thread.
Result<std::string> decompress(const EmbeddedAsset& asset);

}  // namespace orlavinth::assets
