/*
 * Connects the front end to the sidecar speech server: model loading, the GPU list, and the
 * server's address, start, stop and release. The handlers work on one shared sidecar state, apart
 * from the GPU list, which asks the sidecar binary and needs no state. Most receive that state
 * from the dispatcher, while load_model looks it up itself.
 */
#include "cmd/nolt_cmd.hpp"

#include <cstdint>
#include <string>

#include "cmd/managed_states.hpp"
#include "sidecar_client/nolt_binaries.hpp"
#include "sidecar_client/nolt_devices.hpp"
#include "sidecar_client/sidecar_state.hpp"

namespace orlavinth::cmd::nolt_cmd {

namespace {

Result<std::string> load_model(const Call& call, const std::string& model_path,
                               std::optional<std::int32_t> gpu_device) {
    // The lookup gives null when the state is not registered, so it is checked before use and
    // reported as an ordinary error.
    const std::shared_ptr<NoltState> state = call.app.states().get<NoltState>();
    if (!state) return Error("the sidecar state is not set up yet");
    return sidecar_client::load_model(*state, model_path, gpu_device);
}

// Each step depends on the one before: without a binary no devices are asked for, and either
// failure becomes the command's error.
Result<Json> get_gpu_devices(const Call&) {
    std::filesystem::path binary = ORL_TRY(sidecar_client::find_nolt_binary());
    std::vector<sidecar_client::GpuDevice> devices = ORL_TRY(sidecar_client::list_gpu_devices(binary));
    // Created as an array up front, so that a machine with no devices answers [] and not null.
    Json out = Json::array();
    for (const sidecar_client::GpuDevice& device : devices) out.push_back(sidecar_client::to_json(device));
    return out;
}

Result<Json> get_api_base_url(const Call&, const std::shared_ptr<NoltState>& state) {
    std::optional<std::string> url = sidecar_client::api_base_url(*state);
    // Having no address is a normal answer, sent as JSON null and not as an error.
    return url ? Json(std::move(*url)) : Json();
}

Result<std::string> start_api_server(const Call&, const std::shared_ptr<NoltState>& state) {
    return sidecar_client::start_api_server(*state);
}

Result<bool> stop_api_server(const Call&, const std::shared_ptr<NoltState>& state) {
    return sidecar_client::stop_api_server(*state);
}

Result<bool> release_models(const Call&, const std::shared_ptr<NoltState>& state) {
    return sidecar_client::release_models(*state);
}

}  // namespace

std::vector<CommandEntry> commands() {
    // `noltState` is the name of a managed state, not a value the front end sends.
    return {
        // Reaches the sidecar state through the application handle, not as an argument.
        command("load_model", Kind::async)
            .args(required<std::string>("modelPath"), optional<std::int32_t>("gpuDevice"))
            .run(load_model),
        command("get_gpu_devices", Kind::async).run(get_gpu_devices),
        command("get_api_base_url", Kind::async).args(managed<NoltState>("noltState")).run(get_api_base_url),
        command("start_api_server", Kind::async).args(managed<NoltState>("noltState")).run(start_api_server),
        command("stop_api_server", Kind::async).args(managed<NoltState>("noltState")).run(stop_api_server),
        command("release_models", Kind::async).args(managed<NoltState>("noltState")).run(release_models),
    };
}

}  // namespace orlavinth::cmd::nolt_cmd
