// Log targets that several files of this folder write under, defined once: the core compiles its files
// together in batches.
#pragma once

#include <string_view>

namespace orlavinth::audio {

inline constexpr std::string_view k_audio_target = "orlavinth::cmd::audio";

}  // namespace orlavinth::audio
