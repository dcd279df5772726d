// The system-audio permission commands. Neither has anything to do on this platform.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::permissions {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::permissions
