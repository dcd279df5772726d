// The front end's files, compressed with Brotli at build time and linked into the executable.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "error.hpp"

namespace orlavinth::assets {

struct EmbeddedAsset {
    std::string_view path;  // relative to the front end's root, "/"-separated, e.g. "index.html"
    std::string_view mime;
    std::string_view brotli;  // compressed bytes
};

// Sorted by path. Any thread.
std::span<const EmbeddedAsset> embedded_assets();

// Looks up a path relative to the root, without a leading "/". Null when absent. Any thread.
const EmbeddedAsset* find_asset(std::string_view path);

// Decompresses an asset's bytes. Any thread.
Result<std::string> decompress(const EmbeddedAsset& asset);

}  // namespace orlavinth::assets
