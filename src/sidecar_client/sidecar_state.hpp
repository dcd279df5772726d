// What the sidecar commands do with the shared sidecar state: load a model (starting the sidecar when needed,
// falling back to the CPU in a new one when the load fails), and start, stop and release the sidecar.
// The lock is held only to move between phases; spawning, the ready wait and the requests run without it, so a
// stop or release cancels a start or load in progress at once. Blocking; any worker thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "sidecar_client/nolt.hpp"
#include "sidecar_client/nolt_load.hpp"
#include "sidecar_client/nolt_state.hpp"

namespace orlavinth::sidecar_client {

inline constexpr std::string_view k_gpu_fallback = "gpu_fallback";

using Starter = std::function<Result<std::unique_ptr<NoltProcess>>()>;

struct SidecarDeps {
    Starter start = start_nolt;
    Sleeper sleep = real_sleeper();
};

// `model_path` as passed, or "gpu_fallback" when the model only loaded on the CPU in a new sidecar. Skipped when
// the same path and GPU choice are loaded in a sidecar that still runs; a sidecar that has ended is replaced.
Result<std::string> load_model(sidecar_client::NoltState& state, const std::string& model_path,
                               std::optional<std::int32_t> gpu_device, const SidecarDeps& deps = {});

// The base address of the running sidecar (also while a model loads into it), or nullopt. Never waits.
std::optional<std::string> api_base_url(sidecar_client::NoltState& state);
// The sidecar once no start or load is in progress (waiting for one to settle, without the lock), or null.
std::shared_ptr<NoltProcess> settled_sidecar(sidecar_client::NoltState& state);
// The sidecar a request goes to: the settled one, or, when that one has ended with a model loaded, a new one with
// the same model and GPU choice loaded again, as the next load_model would. Null when no sidecar was started or
// the one that ended had no model; the load's error when the restart fails.
Result<std::shared_ptr<NoltProcess>> sidecar_for_request(sidecar_client::NoltState& state,
                                                         const SidecarDeps& deps = {});
// Starts a sidecar when none runs; its base address.
Result<std::string> start_api_server(sidecar_client::NoltState& state, const Starter& start = start_nolt);
// Kills the sidecar and cancels a start or load in progress (it fails with "model load cancelled: ..."); whether
// a sidecar was there or on its way.
bool stop_api_server(sidecar_client::NoltState& state);
// Empties the process-wide model caches one by one, then stops the sidecar as stop_api_server does and forgets
// its model; whether a sidecar was there or on its way.
bool release_models(sidecar_client::NoltState& state);

}  // namespace orlavinth::sidecar_client
