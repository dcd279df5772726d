// Downloading a .tar.bz2 archive and unpacking it into a named folder.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::archive {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::archive
