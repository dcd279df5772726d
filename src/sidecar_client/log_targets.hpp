// Log targets that several files of this folder write under, defined once: the core compiles its files
// together in batches.
#pragma once

#include <string_view>

namespace orlavinth::sidecar_client {

inline constexpr std::string_view k_nolt_target = "orlavinth::nolt";

}  // namespace orlavinth::sidecar_client
