// Small application commands: build facts, the process's arguments, analytics, the internet probe and the
// cancel request of a transcription job.
#pragma once

#include <string>
#include <vector>

#include "cmd/command.hpp"

namespace orlavinth::cmd::app {

std::vector<CommandEntry> commands();

// Keeps the process's arguments, the program's own path first, for get_argv. main calls it before any window
// exists. Any thread.
void set_process_args(int argc, const char* const* argv);
std::vector<std::string> process_args();

}  // namespace orlavinth::cmd::app
