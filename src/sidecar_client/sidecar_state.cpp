/*
 * Starts, loads, restarts and stops the one sidecar that callers share through NoltState. A start
 * or load marks the state busy under the lock, does the slow work unlocked, then locks again to
 * record the outcome; others wait on the `settled` signal meanwhile. A stop does not wait: it
 * raises a counter, empties the state and kills the process, so an operation compares the counter
 * with the value it first read before writing back. A failed load is tried again in a fresh
 * sidecar with the GPU off.
 */
#include "sidecar_client/sidecar_state.hpp"

#include <fmt/core.h>

#include <utility>

#include "base/logging.hpp"
#include "engines/model_caches.hpp"

namespace orlavinth::sidecar_client {

namespace {

using Process = std::shared_ptr<NoltProcess>;

constexpr std::string_view k_nolt_cmd_target = "orlavinth::cmd::nolt_cmd";
constexpr std::string_view k_load_cancelled = "model load cancelled: the sidecar was stopped";
constexpr std::string_view k_start_cancelled = "sidecar start cancelled: the sidecar was stopped";

void forget_model(sidecar_client::NoltData& data) {
    data.model_path.reset();
    data.gpu_device.reset();
}

bool busy(const sidecar_client::NoltData& data) {
    return data.phase == SidecarPhase::starting || data.phase == SidecarPhase::loading;
}

// Call only when the state is not busy: replacing a signal that others wait on would leave them
// blocked. Later steps set the phase directly, so one signal lasts through the whole operation,
// fall-back included.
void begin(sidecar_client::NoltData& data, SidecarPhase phase) {
    data.phase = phase;
    data.settled = std::make_shared<OneShotSignal>();
}

// The exchange empties the field, so a signal fires once, and settling an idle state, as a stop
// may do, fires nothing. Woken callers take the lock again and look at the phase afresh.
void settle(sidecar_client::NoltData& data, SidecarPhase phase) {
    data.phase = phase;
    if (std::shared_ptr<OneShotSignal> settled = std::exchange(data.settled, nullptr)) settled->fire();
}

// Whether a stop or release came after the caller read `stops`.
bool cancelled(const sidecar_client::NoltData& data, std::uint64_t stops) {
    return data.stops != stops;
}

// The state, locked, once no start or load is in progress; a running one is waited for without the lock.
// Nullopt when a stop or release came after the caller read `stops`.
std::optional<sidecar_client::NoltState::Guard> lock_when_idle(sidecar_client::NoltState& state, std::uint64_t stops) {
    for (;;) {
        std::shared_ptr<OneShotSignal> settled;
        {
            auto data = state.lock();
            // Tested before the phase: the stop that ends a wait also leaves the state idle, and
            // the waiter must not then start a sidecar of its own.
            if (cancelled(*data, stops)) return std::nullopt;
            if (!busy(*data)) return std::optional<sidecar_client::NoltState::Guard>(std::move(data));
            // The copy outlives the field, which settle empties. Another waiter may begin first
            // after the signal, hence the loop.
            settled = data->settled;
        }
        settled->wait();
    }
}

void remember_model(sidecar_client::NoltData& data, const std::string& model_path,
                    std::optional<std::int32_t> gpu_device) {
    data.model_path = model_path;
    data.gpu_device = gpu_device;
}

// Cancels a start or load in progress and takes the sidecar out of the state; whether one was there or on its
// way. The caller kills it outside the lock.
bool take_for_stop(sidecar_client::NoltData& data, Process& taken) {
    // A sidecar still starting is not in the state yet, so busy counts too; the starter later
    // finds itself cancelled and drops it.
    const bool had = data.process != nullptr || busy(data);
    // Raised even when idle, so that a load which has read the counter but not yet begun is
    // cancelled too: it read 4, finds 5 and gives up.
    ++data.stops;
    taken = std::exchange(data.process, nullptr);
    forget_model(data);
    settle(data, SidecarPhase::stopped);
    return had;
}

bool stop_sidecar(sidecar_client::NoltState& state) {
    Process taken;
    bool had = false;
    {
        auto data = state.lock();
        had = take_for_stop(*data, taken);
    }
    // Killed here rather than when the last holder lets go, so that a load waiting on it fails now.
    if (taken) taken->kill();
    return had;
}

}  // namespace

Result<std::string> load_model(sidecar_client::NoltState& state, const std::string& model_path,
                               std::optional<std::int32_t> gpu_device, const SidecarDeps& deps) {
    const std::uint64_t stops = state.lock()->stops;
    Process process;
    Process ended;
    {
        std::optional<sidecar_client::NoltState::Guard> data = lock_when_idle(state, stops);
        if (!data) return Error(std::string(k_load_cancelled));
        sidecar_client::NoltData& idle = **data;
        const bool running = idle.process && idle.process->is_running();
        // An empty model_path equals no string, so a sidecar without a model never matches; two
        // absent GPU choices do.
        if (running && idle.model_path == model_path && idle.gpu_device == gpu_device) {
            logging::debug(k_nolt_cmd_target, "model already loaded, skipping");
            return model_path;
        }
        if (idle.process && !running) {
            logging::warn(k_nolt_cmd_target, "nolt process has ended; starting a new one");
            ended = std::exchange(idle.process, nullptr);
            forget_model(idle);
        }
        begin(idle, idle.process ? SidecarPhase::loading : SidecarPhase::starting);
        process = idle.process;
    }
    ended.reset();  // reaped outside the lock

    if (!process) {
        Result<std::unique_ptr<NoltProcess>> started = deps.start();
        auto data = state.lock();  // released before `started` goes, so a cancelled start is killed unlocked
        if (cancelled(*data, stops)) return Error(std::string(k_load_cancelled));
        if (!started) {
            settle(*data, SidecarPhase::failed);
            return std::move(started).error();
        }
        process = std::move(*started);
        data->process = process;
        data->phase = SidecarPhase::loading;
    }

    Result<void> loaded = nolt_load_model(*process, model_path, gpu_device, GpuUse::as_requested, deps.sleep);
    {
        auto data = state.lock();
        // The stop has already settled the state and a newer start may own it by now, so nothing
        // is written.
        if (cancelled(*data, stops)) return Error(std::string(k_load_cancelled));
        if (loaded) {
            remember_model(*data, model_path, gpu_device);
            settle(*data, SidecarPhase::ready);
            return model_path;
        }
        logging::warn(k_nolt_cmd_target, fmt::format("model load failed with GPU enabled, falling back to CPU: {}",
                                                     loaded.error().chain()));
        // Any failed load comes here, whatever its cause. An earlier model's record goes with the
        // process: with A loaded and B failing, the state would otherwise still name A.
        ended = std::exchange(data->process, nullptr);
        forget_model(*data);
        data->phase = SidecarPhase::starting;
    }
    ended.reset();
    process.reset();  // the last holder: killed and waited for here

    {
        Result<std::unique_ptr<NoltProcess>> restarted = deps.start();
        auto data = state.lock();
        if (cancelled(*data, stops)) return Error(std::string(k_load_cancelled));
        if (!restarted) {
            settle(*data, SidecarPhase::failed);
            return std::move(restarted).error().context("failed to respawn nolt");
        }
        process = std::move(*restarted);
        data->process = process;
        data->phase = SidecarPhase::loading;
    }

    Result<void> cpu_loaded = nolt_load_model(*process, model_path, gpu_device, GpuUse::off, deps.sleep);
    auto data = state.lock();
    if (cancelled(*data, stops)) return Error(std::string(k_load_cancelled));
    if (!cpu_loaded) {
        // The new sidecar stays, without a model.
        settle(*data, SidecarPhase::failed);
        return std::move(cpu_loaded).error();
    }
    // The requested choice, so that the same request next time is skipped.
    remember_model(*data, model_path, gpu_device);
    settle(*data, SidecarPhase::ready);
    return std::string(k_gpu_fallback);
}

// Does not wait: there is no address while a process is starting, but there is one while a model
// loads into it.
std::optional<std::string> api_base_url(sidecar_client::NoltState& state) {
    auto data = state.lock();
    if (!data->process) return std::nullopt;
    return data->process->base_url();
}

// The result is null after a stop or a failed start, and may be a process that has ended or has no
// model, as only the phase is tested.
std::shared_ptr<NoltProcess> settled_sidecar(sidecar_client::NoltState& state) {
    for (;;) {
        std::shared_ptr<OneShotSignal> settled;
        {
            auto data = state.lock();
            if (!busy(*data)) return data->process;
            settled = data->settled;
        }
        settled->wait();
    }
}

Result<std::shared_ptr<NoltProcess>> sidecar_for_request(sidecar_client::NoltState& state, const SidecarDeps& deps) {
    const Process process = settled_sidecar(state);
    if (!process || process->is_running()) return process;
    std::optional<std::string> model_path;
    std::optional<std::int32_t> gpu_device;
    {
        auto data = state.lock();
        // Another caller may have replaced the sidecar meanwhile; the model is taken only if it
        // belongs to the process found ended.
        if (data->process == process) {
            model_path = data->model_path;
            gpu_device = data->gpu_device;
        }
    }
    if (!model_path) {
        // Replaced or stopped meanwhile, or it never had a model: an ended sidecar without one is none.
        Process now = settled_sidecar(state);
        return now == process ? nullptr : now;
    }
    logging::warn(k_nolt_cmd_target, fmt::format("nolt has ended; starting it again with {}", *model_path));
    // load_model replaces the ended process, or skips the work if another caller has already done
    // it. Its text is dropped, since a load on the CPU serves the request as well.
    ORL_TRY(load_model(state, *model_path, gpu_device, deps));
    return settled_sidecar(state);
}

Result<std::string> start_api_server(sidecar_client::NoltState& state, const Starter& start) {
    const std::uint64_t stops = state.lock()->stops;
    {
        std::optional<sidecar_client::NoltState::Guard> data = lock_when_idle(state, stops);
        if (!data) return Error(std::string(k_start_cancelled));
        if ((*data)->process) return (*data)->process->base_url();
        begin(**data, SidecarPhase::starting);
    }
    Result<std::unique_ptr<NoltProcess>> started = start();
    auto data = state.lock();
    if (cancelled(*data, stops)) return Error(std::string(k_start_cancelled));
    if (!started) {
        settle(*data, SidecarPhase::failed);
        return std::move(started).error();
    }
    data->process = std::move(*started);
    // `ready` here means only that the process was started; model_path is empty, so a later
    // load_model puts its model into this sidecar.
    settle(*data, SidecarPhase::ready);
    return data->process->base_url();
}

bool stop_api_server(sidecar_client::NoltState& state) {
    return stop_sidecar(state);
}

// The result speaks for the sidecar alone; the caches are released whether or not one was there.
bool release_models(sidecar_client::NoltState& state) {
    engines::release_model_caches();
    return stop_sidecar(state);
}

}  // namespace orlavinth::sidecar_client
