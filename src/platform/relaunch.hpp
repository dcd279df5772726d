// Starting the application anew once this run has ended.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::platform {

// When the process exits normally (after the event loop has ended, state has been saved and child processes
// have been stopped), it replaces itself with its own executable and `argv` instead of ending. Any thread.
Result<void> relaunch_at_exit(std::vector<std::string> argv);

}  // namespace orlavinth::platform
