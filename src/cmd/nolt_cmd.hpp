// The sidecar speech server: loading a Whisper model, its GPU list, and starting, stopping and releasing it.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::nolt_cmd {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::nolt_cmd
