/*
 * Checks on the caller's thread that the model file exists, then queues one job that loads it,
 * generates and releases it, and waits for the result. An error from loading or generating passes
 * through unchanged; an exception thrown in the job is turned into an error, so the caller handles
 * one kind of failure.
 */
#include "llm/one_shot.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/core.h>

#include "engines/llama_engine.hpp"
#include "llm/job_queue.hpp"

namespace orlavinth::llm {
namespace {

namespace llama = engines::llama;

constexpr llama::StepTexts k_one_shot_texts{
    .init = "Failed to initialise llama backend: {}",
    .load = "Failed to load model '{0}': {1}",
    .context = "Failed to create context: {}",
    .tokenize = "Failed to tokenise prompt: {}",
    .batch = "Batch error: {}",
    .prompt_decode = "Prompt decode error: {}",
    .token_text = "Token decode error: {}",
    .decode = "Token decode error: {}",
};

constexpr std::uint32_t k_context_tokens = 4096;
constexpr std::uint32_t k_min_new_tokens = 512;
constexpr std::uint32_t k_default_gpu_layers = 99;

Result<std::string> run_inference(const OneShotRequest& request) {
    const std::uint32_t asked_layers = request.gpu_layers.value_or(k_default_gpu_layers);
    // The loader takes a signed count. Clamping keeps a request such as 3,000,000,000 at
    // 2,147,483,647 instead of letting it turn negative.
    const auto layers = static_cast<std::int32_t>(
        std::min<std::uint32_t>(asked_layers, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
    const llama::Model model = ORL_TRY(llama::Model::load(request.model_path, layers, k_one_shot_texts));
    // The token limit has a floor, not a ceiling: 100 becomes 512, while 2000 stays 2000. An empty
    // prompt is set to fail.
    const llama::GenerationSettings settings{
        .context_tokens = k_context_tokens,
        .min_batch = 512,
        .max_new_tokens = std::max(request.max_tokens, k_min_new_tokens),
        .empty_prompt = llama::EmptyPrompt::fails,
    };
    return llama::generate(model, request.prompt, settings, k_one_shot_texts);
}

}  // namespace

Result<std::string> run_llm_inference(const OneShotRequest& request) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(request.model_path, ec);
    // Done before queueing, so a missing file is answered without waiting behind other jobs.
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        return Error(fmt::format("Model file not found: {}. Please download it from Settings > AI Text Enhancement.",
                                 request.model_path));
    }
    // The job borrows the caller's request instead of copying it. That holds only because
    // job.get() below blocks until the job is done; returning earlier would leave the reference
    // dangling.
    auto job = queue_job([&request] { return run_inference(request); });
    try {
        return job.get();
    } catch (...) {
        // The join-failure text begins "task panicked" already.
        return Error("Inference " + job_failure_text(std::current_exception()));
    }
}

}  // namespace orlavinth::llm
