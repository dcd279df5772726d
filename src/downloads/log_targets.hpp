// Log targets that several files of this folder write under, defined once: the core compiles its files
// together in batches.
#pragma once

#include <string_view>

namespace orlavinth::downloads {

inline constexpr std::string_view k_ytdlp_target = "orlavinth::cmd::ytdlp";

}  // namespace orlavinth::downloads
