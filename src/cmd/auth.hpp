// Accounts: sign-in by browser, password or e-mail code, sign-out and the account status.
#pragma once

#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::auth {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::auth
