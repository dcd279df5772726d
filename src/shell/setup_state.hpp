// The managed states that the start-up sequence registers: the sidecar's and the live session's, and the
// pending browser sign-in. Each lives for the whole run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.hpp"
#include "base/sync.hpp"

namespace orlavinth::sidecar_client {
class NoltProcess;
}

namespace orlavinth::shell {

struct NoltData {
    std::shared_ptr<sidecar_client::NoltProcess> process;  // the running sidecar; at most one
    std::optional<std::string> model_path;                 // of the last successful load into that sidecar
    std::optional<std::int32_t> gpu_device;                // written and cleared together with model_path
};
// Held by a model load across the whole load; others hold it only to copy what they need.
using NoltState = Guarded<NoltData>;

struct LiveData {
    // The same flag object for the whole run: true while a session is installed.
    std::shared_ptr<std::atomic<bool>> active = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<OneShotSignal> abort;  // the current session's stop signal; replaced by each start
};
using LiveState = Guarded<LiveData>;

struct PendingSignIn {
    std::string code_verifier;
    std::int64_t started_at = 0;  // Unix seconds
};
struct AuthData {
    std::optional<PendingSignIn> pending;
};
using AuthState = Guarded<AuthData>;

}  // namespace orlavinth::shell
