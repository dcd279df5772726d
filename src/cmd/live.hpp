// Live transcription of a microphone and of system audio: session start and stop.
#pragma once

#include <vector>

#include "platform/command.hpp"

namespace orlavinth::cmd::live {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::live
