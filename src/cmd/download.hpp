// Downloading any file the front end names by URL.
#pragma once

#include <vector>

#include "platform/command.hpp"

namespace orlavinth::cmd::download {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::download
