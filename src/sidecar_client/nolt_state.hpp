// The sidecar's managed state, registered at start-up and shared by the sidecar and live commands for the whole
// run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.hpp"
#include "base/sync.hpp"

namespace orlavinth::sidecar_client {

class NoltProcess;

// Where the sidecar is in its life. `starting` and `loading` run outside the lock; `failed` is a start or load
// that did not succeed (a sidecar may still run, without a model).
enum class SidecarPhase { stopped, starting, loading, ready, failed };

struct NoltData {
    std::shared_ptr<NoltProcess> process;    // the sidecar, also while a model loads into it
    std::optional<std::string> model_path;   // of the last successful load into that sidecar
    std::optional<std::int32_t> gpu_device;  // written and cleared together with model_path
    SidecarPhase phase = SidecarPhase::stopped;
    // Counts stops and releases: a start or load begun before the latest one has been cancelled and must leave
    // the state as the stop left it.
    std::uint64_t stops = 0;
    // Fired when the current start or load ends, however it ends; waiters copy it and wait without the lock.
    std::shared_ptr<OneShotSignal> settled;
};
// Held only for a change of phase or a copy of what a caller needs, never across a start, wait or request.
using NoltState = Guarded<NoltData>;

}  // namespace orlavinth::sidecar_client
