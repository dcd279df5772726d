// Registration of the orlavinth URL scheme for the current user.
#pragma once

#include "base/error.hpp"

namespace orlavinth::shell {

// Makes the running executable the user's handler of orlavinth:// links (desktop entry and default handler).
// Runs at every start, so the entry always names the executable that started last. Main thread.
Result<void> register_url_scheme();

}  // namespace orlavinth::shell
