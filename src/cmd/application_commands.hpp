// The application's own commands: the 83 commands of the families in src/cmd/.
#pragma once

#include "cmd/command_family.hpp"
#include "platform/command_table.hpp"

namespace orlavinth::cmd {

// Built on first use. Any thread.
const CommandTable& application_commands();

}  // namespace orlavinth::cmd
