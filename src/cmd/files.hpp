// Folder and file commands: application folders and derived paths, the file manager, moving, listing and
// deleting files, the log and the crash marker.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::files {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::files
