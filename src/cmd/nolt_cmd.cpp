#include "cmd/nolt_cmd.hpp"

#include <cstdint>
#include <string>

#include "cmd/managed_states.hpp"

namespace orlavinth::cmd::nolt_cmd {

std::vector<CommandEntry> commands() {
    return {
        // Reaches the sidecar state through the application handle, not as an argument.
        command("load_model", Kind::async)
            .args(required<std::string>("modelPath"), optional<std::int32_t>("gpuDevice"))
            .run(not_available),
        command("get_gpu_devices", Kind::async).run(not_available),
        command("get_api_base_url", Kind::async).args(managed<NoltState>("noltState")).run(not_available),
        command("start_api_server", Kind::async).args(managed<NoltState>("noltState")).run(not_available),
        command("stop_api_server", Kind::async).args(managed<NoltState>("noltState")).run(not_available),
        command("release_models", Kind::async).args(managed<NoltState>("noltState")).run(not_available),
    };
}

}  // namespace orlavinth::cmd::nolt_cmd
