// The managed states that the start-up sequence registers: the sidecar's, the live session's and the start-up
// notices, and the pending browser sign-in. Each lives for the whole run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "base/sync.hpp"

namespace orlavinth::sidecar_client {
class NoltProcess;
}

namespace orlavinth::shell {

// Where the sidecar is in its life. `starting` and `loading` run outside the lock; `failed` is a start or load
// that did not succeed (a sidecar may still run, without a model).
enum class SidecarPhase { stopped, starting, loading, ready, failed };

struct NoltData {
    std::shared_ptr<sidecar_client::NoltProcess> process;  // the sidecar, also while a model loads into it
    std::optional<std::string> model_path;                 // of the last successful load into that sidecar
    std::optional<std::int32_t> gpu_device;                // written and cleared together with model_path
    SidecarPhase phase = SidecarPhase::stopped;
    // Counts stops and releases: a start or load begun before the latest one has been cancelled and must leave
    // the state as the stop left it.
    std::uint64_t stops = 0;
    // Fired when the current start or load ends, however it ends; waiters copy it and wait without the lock.
    std::shared_ptr<OneShotSignal> settled;
};
// Held only for a change of phase or a copy of what a caller needs, never across a start, wait or request.
using NoltState = Guarded<NoltData>;

struct LiveData {
    // The same flag object for the whole run: true while a session is installed.
    std::shared_ptr<std::atomic<bool>> active = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<OneShotSignal> abort;  // the current session's stop signal; replaced by each start
    // A start is opening its devices: a second start is refused as if the session already ran, so that the
    // check and the activation are one decision.
    bool starting = false;
};
using LiveState = Guarded<LiveData>;

// What went wrong at start that the user must hear of, not only the log: the start-up sequence adds the texts and
// the main window takes them, once.
struct StartupNoticeData {
    std::vector<std::string> texts;
};
using StartupNotices = Guarded<StartupNoticeData>;

struct PendingSignIn {
    std::string code_verifier;
    std::int64_t started_at = 0;  // Unix seconds
};
struct AuthData {
    std::optional<PendingSignIn> pending;
};
using AuthState = Guarded<AuthData>;

}  // namespace orlavinth::shell
