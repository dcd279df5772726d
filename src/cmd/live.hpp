// Live transcription of a microphone and of system audio: session start and stop.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::live {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::live
