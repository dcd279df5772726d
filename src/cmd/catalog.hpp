// The speech model catalogs: installing, checking and deleting their models, and showing the models folder.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::catalog {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::catalog
