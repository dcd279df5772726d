// Cutting a time range out of a media file into a temporary WAV.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::audio_chunk_cmd {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::audio_chunk_cmd
