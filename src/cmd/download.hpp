// Downloading any file the front end names by URL, and the hosts it takes those URLs from.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::download {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::download
