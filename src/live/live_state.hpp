// The live session's managed state, registered at start-up; it lives for the whole run.
#pragma once

#include <atomic>
#include <memory>

#include "base/guarded.hpp"
#include "base/sync.hpp"

namespace orlavinth::live {

struct LiveData {
    // The same flag object for the whole run: true while a session is installed.
    std::shared_ptr<std::atomic<bool>> active = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<OneShotSignal> abort;  // the current session's stop signal; replaced by each start
    // A start is opening its devices: a second start is refused as if the session already ran, so that the
    // check and the activation are one decision.
    bool starting = false;
};
using LiveState = Guarded<LiveData>;

}  // namespace orlavinth::live
