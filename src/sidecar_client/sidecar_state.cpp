#include "sidecar_client/sidecar_state.hpp"

#include <fmt/core.h>

#include <utility>

#include "base/logging.hpp"
#include "engines/model_caches.hpp"

namespace orlavinth::sidecar_client {

namespace {

constexpr std::string_view k_target = "orlavinth::cmd::nolt_cmd";

void forget_model(shell::NoltData& data) {
    data.model_path.reset();
    data.gpu_device.reset();
}

// Kills the sidecar, if any; whether there was one.
bool drop_process(shell::NoltData& data) {
    std::shared_ptr<NoltProcess> process = std::exchange(data.process, nullptr);
    return process != nullptr;  // released here: killed and waited for
}

}  // namespace

Result<std::string> load_model(shell::NoltState& state, const std::string& model_path,
                               std::optional<std::int32_t> gpu_device, const SidecarDeps& deps) {
    auto data = state.lock();
    const bool running = data->process && data->process->is_running();
    if (running && data->model_path == model_path && data->gpu_device == gpu_device) {
        logging::debug(k_target, "model already loaded, skipping");
        return model_path;
    }
    if (data->process && !running) {
        logging::warn(k_target, "nolt process has ended; starting a new one");
        drop_process(*data);
        forget_model(*data);
    }
    if (!data->process) {
        std::unique_ptr<NoltProcess> started = ORL_TRY(deps.start());
        data->process = std::move(started);
    }

    Result<void> loaded = nolt_load_model(*data->process, model_path, gpu_device, GpuUse::as_requested, deps.sleep);
    if (loaded) {
        data->model_path = model_path;
        data->gpu_device = gpu_device;
        return model_path;
    }
    logging::warn(k_target,
                  fmt::format("model load failed with GPU enabled, falling back to CPU: {}", loaded.error().chain()));

    drop_process(*data);
    forget_model(*data);
    Result<std::unique_ptr<NoltProcess>> restarted = deps.start();
    if (!restarted) return std::move(restarted).error().context("failed to respawn nolt");
    data->process = std::move(*restarted);

    ORL_TRY(nolt_load_model(*data->process, model_path, gpu_device, GpuUse::off, deps.sleep));
    // The requested choice, so that the same request next time is skipped.
    data->model_path = model_path;
    data->gpu_device = gpu_device;
    return std::string(k_gpu_fallback);
}

std::optional<std::string> api_base_url(shell::NoltState& state) {
    auto data = state.lock();
    if (!data->process) return std::nullopt;
    return data->process->base_url();
}

Result<std::string> start_api_server(shell::NoltState& state, const Starter& start) {
    auto data = state.lock();
    if (!data->process) {
        std::unique_ptr<NoltProcess> started = ORL_TRY(start());
        data->process = std::move(started);
    }
    return data->process->base_url();
}

bool stop_api_server(shell::NoltState& state) {
    auto data = state.lock();
    if (!drop_process(*data)) return false;
    forget_model(*data);
    return true;
}

bool release_models(shell::NoltState& state) {
    engines::release_model_caches();
    auto data = state.lock();
    const bool had = drop_process(*data);
    forget_model(*data);
    return had;
}

}  // namespace orlavinth::sidecar_client
