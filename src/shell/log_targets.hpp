// Log targets that several files of this folder write under, defined once: the core compiles its files
// together in batches.
#pragma once

namespace orlavinth::shell {

inline constexpr const char* k_app_target = "orlavinth";
inline constexpr const char* k_setup_target = "orlavinth::setup";

}  // namespace orlavinth::shell
