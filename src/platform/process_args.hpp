// The process's arguments, the program's own path first. main keeps them before any window exists. Any thread.
#pragma once

#include <string>
#include <vector>

namespace orlavinth::platform {

void set_process_args(int argc, const char* const* argv);
std::vector<std::string> process_args();

}  // namespace orlavinth::platform
