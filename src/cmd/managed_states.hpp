// The managed states that commands receive from the dispatcher: the sidecar state (`noltState`) and the
// live-session state (`liveState`). Setup registers exactly these types.
#pragma once

#include "shell/setup_state.hpp"

namespace orlavinth::cmd {

using NoltState = shell::NoltState;
using LiveState = shell::LiveState;

}  // namespace orlavinth::cmd
