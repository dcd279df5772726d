// Accounts: sign-in by browser, password or e-mail code, sign-out and the account status.
#pragma once

#include <vector>

#include "platform/command.hpp"

namespace orlavinth::cmd::auth {

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::auth
