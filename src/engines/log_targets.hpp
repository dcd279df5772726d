// Log targets that several files of this folder write under, defined once: the core compiles its files
// together in batches.
#pragma once

namespace orlavinth::engines {

inline constexpr const char* k_engines_target = "orlavinth::engines";

}  // namespace orlavinth::engines
