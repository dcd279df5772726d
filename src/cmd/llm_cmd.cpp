#include "cmd/llm_cmd.hpp"

#include <cstdint>
#include <string>

namespace orlavinth::cmd::llm_cmd {

std::vector<CommandEntry> commands() {
    return {
        command("run_llm_inference", Kind::async)
            .args(required<std::string>("modelPath"), required<std::string>("prompt"),
                  required<std::uint32_t>("maxTokens"), optional<std::uint32_t>("nGpuLayers"))
            .run(not_available),
    };
}

}  // namespace orlavinth::cmd::llm_cmd
