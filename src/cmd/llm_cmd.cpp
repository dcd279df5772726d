/*
 * Exposes a single command that runs one prompt through a model file and replies with the complete
 * text, leaving the inference itself to the llm library.
 */
#include "cmd/llm_cmd.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "llm/one_shot.hpp"

namespace orlavinth::cmd::llm_cmd {
namespace {

Result<std::string> run_llm_inference(const Call&, std::string model_path, std::string prompt, std::uint32_t max_tokens,
                                      std::optional<std::uint32_t> gpu_layers) {
    // The fields are filled by position. Path and prompt are both strings, so their order matters;
    // an absent layer count is passed on as absent.
    return llm::run_llm_inference(
        llm::OneShotRequest{std::move(model_path), std::move(prompt), max_tokens, gpu_layers});
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("run_llm_inference", Kind::async)
            .args(required<std::string>("modelPath"), required<std::string>("prompt"),
                  required<std::uint32_t>("maxTokens"), optional<std::uint32_t>("nGpuLayers"))
            .run(run_llm_inference),
    };
}

}  // namespace orlavinth::cmd::llm_cmd
