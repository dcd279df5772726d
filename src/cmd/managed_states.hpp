// The managed states that commands receive from the dispatcher: the sidecar state (`noltState`) and the
// live-session state (`liveState`). Setup registers exactly the types these aliases name.
#pragma once

namespace orlavinth::cmd {

// Stand-ins until the sidecar client and the live session define their states: each owner points its alias at
// its own type, and the argument declarations in the family files follow without change.
namespace stand_in {
struct NoltState {};
struct LiveState {};
}  // namespace stand_in

using NoltState = stand_in::NoltState;
using LiveState = stand_in::LiveState;

}  // namespace orlavinth::cmd
