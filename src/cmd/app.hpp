// Small application commands: build facts, the process's arguments, analytics, the internet probe, the
// cancel request of a transcription job and the notices of the start.
#pragma once

#include <string>
#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::app {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::app
