// What the request handlers share. Lives as long as the server.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>

#include "http/active_streams.hpp"
#include "inference_queue.hpp"
#include "model_registry.hpp"

namespace nolt {

struct ServerContext {
    ModelRegistry models;
    InferenceQueue inference;
    std::atomic<bool> stopping{false};  // raised once at shutdown; aborts inferences and decoding
    ActiveStreams streams;
    std::optional<std::filesystem::path> ffmpeg;
};

}  // namespace nolt
