// The speech model catalogs: installing, checking and deleting their models, and showing the models folder.
#pragma once

#include <vector>

#include "platform/command.hpp"

namespace orlavinth::cmd::catalog {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::catalog
