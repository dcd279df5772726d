// Loading a Whisper model into a running sidecar: POST /v1/models/load, with up to three sends while the
// sidecar lives. Blocks the calling thread, pauses included.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "sidecar_client/nolt.hpp"

namespace orlavinth::sidecar_client {

// Whether the load may use a GPU; `off` is the CPU fall-back's second load.
enum class GpuUse { as_requested, off };

// Waits between attempts; tests pass one that only records the pauses.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
Sleeper real_sleeper();

// The request body: `path`, then `gpu_device` when given, then `no_gpu: true` when the GPU is off.
std::string load_request_body(const std::string& model_path, std::optional<std::int32_t> gpu_device, GpuUse gpu);

// Only a request that cannot be sent is tried again (1000 ms, then 2000 ms later, each time only while the
// sidecar still runs); an answer other than 2xx fails at once with "nolt load_model failed: <body>".
Result<void> nolt_load_model(const NoltProcess& process, const std::string& model_path,
                             std::optional<std::int32_t> gpu_device, GpuUse gpu, const Sleeper& sleep = real_sleeper());

}  // namespace orlavinth::sidecar_client
