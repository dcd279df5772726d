// The managed states that commands receive from the dispatcher: the sidecar state (`noltState`) and the
// live-session state (`liveState`). Setup registers exactly these types.
#pragma once

#include "live/live_state.hpp"
#include "sidecar_client/nolt_state.hpp"

namespace orlavinth::cmd {

using NoltState = sidecar_client::NoltState;
using LiveState = orlavinth::live::LiveState;

}  // namespace orlavinth::cmd
