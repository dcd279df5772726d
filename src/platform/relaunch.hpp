// Starting the application anew once this run has ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::platform {

// When the process exits normally (after the event loop has ended, state has been saved and child processes
// have been stopped), it replaces itself with its own executable and `argv` instead of ending. Any thread.
Result<void> relaunch_at_exit(std::vector<std::string> argv);

// The program a relaunch starts from now on instead of the running executable: after an update swapped a new copy
// in, the running file no longer lies at the installation's path. Any thread.
void relaunch_from(const std::filesystem::path& program);

}  // namespace orlavinth::platform
