// Downloading any file the front end names by URL.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::download {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::download
