// One prompt through any GGUF file, answered with the raw continuation: no catalogue, no chat layout, no events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace orlavinth::llm {

struct OneShotRequest {
    std::string model_path;
    std::string prompt;                       // used as given, template tokens included
    std::uint32_t max_tokens = 0;             // at least 512 are allowed whatever is asked
    std::optional<std::uint32_t> gpu_layers;  // 99 when absent
};

// Loads the model for this call only and returns the text exactly as generated (not trimmed, thinking kept).
// Queued behind other language-model work; blocks until done: a command's task, never the event loop.
Result<std::string> run_llm_inference(const OneShotRequest& request);

}  // namespace orlavinth::llm
