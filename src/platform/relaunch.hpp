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

// For settings a library reads from the environment while it loads, before main. When `name` is not set, sets it
// to `value` and replaces this process at once with its own executable and `argv`; returns when it was set already
// or when the replacement failed (said on stderr: the process then goes on without it). Call first in main, on
// the main thread, before any other thread starts.
void restart_with_variable(const char* name, const char* value, char** argv);

}  // namespace orlavinth::platform
