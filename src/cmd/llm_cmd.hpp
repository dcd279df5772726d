// One prompt through any GGUF model file, answered in one reply.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::llm_cmd {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::llm_cmd
